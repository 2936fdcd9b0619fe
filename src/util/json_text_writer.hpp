#pragma once
// The pieces of JSON text json_codec::write_text puts together, each written
// exactly as util::dump_json writes the same value (compact; text that is not
// valid UTF-8 comes out with U+FFFD), so an answer written from records
// straight to text reads the same as one written through a tree.
#include "util/json.hpp"

#include <charconv>
#include <concepts>
#include <string>
#include <string_view>

namespace util::json_text {

// A string value or key, quoted and escaped.
void write_string(std::string& out, std::string_view text);
// A number; NaN and the infinities are written as null.
void write_double(std::string& out, double value);

template <std::integral I>
void write_integer(std::string& out, I value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

}  // namespace util::json_text
