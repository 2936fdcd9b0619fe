/*
 * Converts between date-time text and nanosecond instants, and plugs both directions into the JSON
 * codec. Parsing reads the fixed-width fields first, then an optional fraction, then a mandatory
 * offset, and gives nothing at the first mismatch. The codec turns that empty result into an
 * error. Since the instant holds no offset, text written back is in UTC whatever offset was read.
 */
#include "util/rfc3339.hpp"

#include <fmt/format.h>

namespace util {

namespace {

using namespace std::chrono;

// `n` decimal digits at `at`, else nothing.
std::optional<int> digits(std::string_view s, std::size_t at, std::size_t n) {
  // Checked before any byte is read, so callers may pass positions past the end of a short text.
  if (at + n > s.size()) return std::nullopt;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

std::optional<Instant> parse_rfc3339(std::string_view s) {
  // YYYY-MM-DDTHH:MM:SS
  auto year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
  auto hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // Reading the seconds succeeded, so the text has at least 19 bytes and these indexes are in
  // range.
  if (s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't') || s[13] != ':' || s[16] != ':')
    return std::nullopt;
  year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                      std::chrono::day(static_cast<unsigned>(*day))};
  // ok() rejects days the month lacks, such as 2023-02-29; a leap second written as 60 is refused
  // too.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  std::size_t at = 19;
  nanoseconds fraction{0};
  if (at < s.size() && s[at] == '.') {
    ++at;
    std::size_t start = at;
    std::int64_t value = 0;
    std::size_t used = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      // Digits past the ninth are below a nanosecond: read and dropped.
      if (used < 9) {
        value = value * 10 + (s[at] - '0');
        ++used;
      }
      ++at;
    }
    if (at == start) return std::nullopt;
    // Scales to nanoseconds: ".123" gives 123 with three digits used, and six more zeros make
    // 123000000.
    for (; used < 9; ++used) value *= 10;
    fraction = nanoseconds(value);
  }
  if (at >= s.size()) return std::nullopt;
  minutes offset{0};
  if (s[at] == 'Z' || s[at] == 'z') {
    ++at;
  } else if (s[at] == '+' || s[at] == '-') {
    auto oh = digits(s, at + 1, 2), om = digits(s, at + 4, 2);
    if (!oh || !om || at + 3 >= s.size() || s[at + 3] != ':' || *oh > 23 || *om > 59) return std::nullopt;
    offset = hours(*oh) + minutes(*om);
    if (s[at] == '-') offset = -offset;
    at += 6;
  } else {
    return std::nullopt;
  }
  // Nothing may follow the offset, not even a blank.
  if (at != s.size()) return std::nullopt;
  auto local = sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second) + fraction;
  // The offset is how far local time is ahead of UTC: 12:20:30+02:00 becomes 10:20:30.
  return Instant(local - offset);
}

std::string format_rfc3339_utc(Instant when) {
  // Rounds towards the earlier day, so an instant before 1970 still has a time of day from zero
  // up: one second before the epoch is 23:59:59 on 1969-12-31.
  auto day = floor<days>(when);
  year_month_day date{day};
  hh_mm_ss time{when - day};
  auto ns = static_cast<std::int64_t>(time.subseconds().count());
  std::string fraction;
  if (ns % 1'000'000'000 != 0) {
    if (ns % 1'000'000 == 0)
      fraction = fmt::format(".{:03}", ns / 1'000'000);
    else if (ns % 1'000 == 0)
      fraction = fmt::format(".{:06}", ns / 1'000);
    else
      fraction = fmt::format(".{:09}", ns);
  }
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}+00:00", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count(), fraction);
}

Instant now_utc() { return time_point_cast<nanoseconds>(system_clock::now()); }

// Half a second before 1970 gives -1, where a plain cast would give 0.
std::int64_t unix_seconds(Instant when) { return floor<seconds>(when).time_since_epoch().count(); }

std::int64_t unix_millis(Instant when) { return floor<milliseconds>(when).time_since_epoch().count(); }

}  // namespace util

util::DateTime json_codec::Codec<util::DateTime>::read(const Json& v) {
  if (!v.is_string()) throw json_diag::invalid_type(v, "an RFC 3339 date-time");
  auto parsed = util::parse_rfc3339(v.get_ref<const std::string&>());
  if (!parsed) throw json_diag::invalid_value(v, "an RFC 3339 date-time");
  return util::DateTime{*parsed};
}

json_codec::Json json_codec::Codec<util::DateTime>::write(const util::DateTime& v) {
  return util::format_rfc3339_utc(v.value);
}
