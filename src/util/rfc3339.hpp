#pragma once
// RFC 3339 date-times: "2024-05-01T10:20:30.123Z", "2024-05-01T12:20:30+02:00".
// Reading is strict (a date, "T", a time with an optional fraction of up to
// nine digits, "Z" or a numeric offset; lower-case "t" and "z" pass);
// writing is UTC with the offset "+00:00" and the fewest of 0, 3, 6 or 9
// fraction digits that show the instant exactly.
#include "util/json_codec.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace util {

using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;

std::optional<Instant> parse_rfc3339(std::string_view text);
std::string format_rfc3339_utc(Instant when);
Instant now_utc();

// Seconds since 1970, the fraction dropped (towards the earlier second).
std::int64_t unix_seconds(Instant when);
// Milliseconds since 1970, the rest dropped.
std::int64_t unix_millis(Instant when);

// A command argument that must be an RFC 3339 date-time text.
struct DateTime {
  Instant value;
  bool operator==(const DateTime&) const = default;
};

}  // namespace util

template <>
struct json_codec::Codec<util::DateTime> {
  static util::DateTime read(const Json& v);
  static Json write(const util::DateTime& v);
  // An RFC 3339 text both ways.
  static Shape describe(TypeCatalog&) { return Shape::of(Shape::Kind::string); }
};
