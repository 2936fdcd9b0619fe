// Raw log lines into entries: the time prefix, line breaks, bytes that are
// not UTF-8, and process output whose frames do not end where lines do.
#include "services/log_lines.hpp"

#include <gtest/gtest.h>

namespace log_lines_cases {

using engine::Output;
using engine::OutputKind;
using services::LogLineSplitter;
using services::RawLogLine;
using services::split_log_lines;

// Checks the path from raw process output to log entries: frames are joined and cut into lines, a
// line gives up its leading time, and the rest is decoded and numbered. The fallback time is
// passed in as an argument, so the tests use this fixed instant instead of the clock. An expected
// kNowText therefore marks a line in which no time was recognized. The time parser and formatter
// underneath are tested last on their own.
const util::Instant kNow = *util::parse_rfc3339("2030-01-02T03:04:05Z");
constexpr const char* kNowText = "2030-01-02T03:04:05+00:00";

TEST(LogLines, SplitTakesALeadingTimeAndKeepsOneLine) {
  // A prefix counts only if it is a valid time followed by a space, so a time with nothing after
  // it stays the message. Offsets are converted to UTC, 12:20:30+02:00 becoming 10:20:30.
  // Fractions are written in groups of three digits, as few as needed: .5 gives .500 and .120000
  // gives .120. Trailing line breaks are dropped, while an inner carriage return and line feed
  // each become a written backslash and n.
  struct Case {
    std::string line;
    std::string timestamp;
    std::string message;
  } cases[] = {
      {"2024-05-01T10:20:30.123456789Z hello", "2024-05-01T10:20:30.123456789+00:00", "hello"},
      {"2024-05-01T12:20:30+02:00 x", "2024-05-01T10:20:30+00:00", "x"},
      {"2024-05-01T10:20:30.5Z half", "2024-05-01T10:20:30.500+00:00", "half"},
      {"2024-05-01T10:20:30.120000Z micro", "2024-05-01T10:20:30.120+00:00", "micro"},
      {"2024-05-01T10:20:30.000001Z one", "2024-05-01T10:20:30.000001+00:00", "one"},
      {"2024-05-01T10:20:30Z ", "2024-05-01T10:20:30+00:00", ""},
      {"2024-05-01T10:20:30Z two  spaces ", "2024-05-01T10:20:30+00:00", "two  spaces "},
      {"hello world", kNowText, "hello world"},
      {"2024-05-01T10:20:30Z", kNowText, "2024-05-01T10:20:30Z"},
      {"2024-13-01T10:20:30Z bad month", kNowText, "2024-13-01T10:20:30Z bad month"},
      {"2024-05-01 10:20:30 no T", kNowText, "2024-05-01 10:20:30 no T"},
      {"a\r\nb\n", kNowText, "a\\n\\nb"},
      {"tail\r\n\r\n\n", kNowText, "tail"},
      {"", kNowText, ""},
  };
  for (const auto& c : cases) {
    auto s = split_log_lines(c.line, kNow);
    EXPECT_EQ(s.timestamp, c.timestamp) << c.line;
    EXPECT_EQ(s.message, c.message) << c.line;
  }
}

TEST(LogLines, EntriesAreNumberedAndDecodedLossily) {
  // The counter belongs to the caller and is advanced by each conversion before it is used, so
  // starting at 0 makes the first id abc-1.
  std::uint64_t n = 0;
  auto first = services::to_log_entry("abc", n, RawLogLine{"stderr", "2024-05-01T10:20:30Z bad \xff byte"});
  auto second = services::to_log_entry("abc", n, RawLogLine{"stdout", "x"});
  EXPECT_EQ(first.id, "abc-1");
  EXPECT_EQ(second.id, "abc-2");
  EXPECT_EQ(first.stream, "stderr");
  EXPECT_EQ(first.message, "bad \xEF\xBF\xBD byte");
  // Compares the exact text, which fixes the member order and shows that a batch without an error
  // has no error member.
  EXPECT_EQ(util::dump_json(json_codec::to_json(services::LogBatch{{first}})),
            R"({"entries":[{"id":"abc-1","timestamp":"2024-05-01T10:20:30+00:00","stream":"stderr",)"
            R"("message":"bad � byte"}],"is_throttled":false})");
}

std::vector<std::pair<std::string, std::string>> split(const std::vector<Output>& outputs, std::size_t limit = 16384) {
  LogLineSplitter splitter(limit);
  std::vector<RawLogLine> lines;
  // Lines are appended in the order they are completed, not the order in which their first bytes
  // arrived.
  for (const auto& o : outputs) splitter.feed(o, lines);
  // Hands over what is still held without a line feed; without it the last unfinished line of a
  // stream would be lost.
  splitter.finish(lines);
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& l : lines) out.emplace_back(std::string(l.stream), l.bytes);
  return out;
}

TEST(LogLines, SplitterJoinsFramesPerStreamAndCutsAtLineFeeds) {
  using P = std::pair<std::string, std::string>;
  // "tw" and "err" are held separately, so the standard error frame between them does not break up
  // "two". "error" comes before "three" because its line feed has arrived, whereas "three" only
  // comes out at the finish.
  EXPECT_EQ(split({{OutputKind::std_out, "one\ntw"}, {OutputKind::std_err, "err"}, {OutputKind::std_out, "o\nthree"},
                   {OutputKind::std_err, "or\n"}}),
            (std::vector<P>{{"stdout", "one"}, {"stdout", "two"}, {"stderr", "error"}, {"stdout", "three"}}));
  // Raw output of a process with a terminal comes as console pieces: it is standard output.
  EXPECT_EQ(split({{OutputKind::console, "a\r\nb\r"}, {OutputKind::console, "\nc"}}),
            (std::vector<P>{{"stdout", "a\r"}, {"stdout", "b\r"}, {"stdout", "c"}}));
  // Input typed to the process gives no line, but a lone line feed in its output gives an empty
  // one.
  EXPECT_EQ(split({{OutputKind::std_in, "typed\n"}, {OutputKind::std_out, "\n\n"}}),
            (std::vector<P>{{"stdout", ""}, {"stdout", ""}}));
  EXPECT_TRUE(split({}).empty());
}

TEST(LogLines, OutputWithoutLineFeedsIsCutAtTheLimitOnACharacterBoundary) {
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(split({{OutputKind::console, "abcdefghij"}}, 4),
            (std::vector<P>{{"stdout", "abcd"}, {"stdout", "efgh"}, {"stdout", "ij"}}));
  // "é" is two bytes: the cut moves before it rather than between them.
  EXPECT_EQ(split({{OutputKind::console, "abc\xC3\xA9xyz"}}, 4),
            (std::vector<P>{{"stdout", "abc"}, {"stdout", "\xC3\xA9xy"}, {"stdout", "z"}}));
  std::string big(40000, 'x');
  auto lines = split({{OutputKind::console, big}});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].second.size(), 16384u);
  // 40000 bytes make two full pieces of 16384 and a last one of 7232.
  EXPECT_EQ(lines[2].second.size(), 40000u - 2 * 16384u);
}

TEST(Rfc3339, ReadsStrictlyAndWritesUtc) {
  // Rejected here are a day the month lacks, hour 24, a missing offset, a point without digits, an
  // offset without its colon, and extra text on either side.
  for (const char* bad : {"2024-02-30T00:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T10:20:30", "2024-05-01T10:20:30.Z",
                          "2024-05-01T10:20:30+0200", "2024-05-01T10:20:30Zx", " 2024-05-01T10:20:30Z", "yesterday"})
    EXPECT_FALSE(util::parse_rfc3339(bad)) << bad;
  auto t = util::parse_rfc3339("2024-05-01t10:20:30.999z");
  ASSERT_TRUE(t);
  EXPECT_EQ(util::unix_seconds(*t), 1714558830);
  EXPECT_EQ(util::unix_millis(*t), 1714558830999);
  // The offset is subtracted: 23:59:59.5 at -01:30 is 01:29:59.5 on the next day in UTC.
  EXPECT_EQ(util::format_rfc3339_utc(*util::parse_rfc3339("1969-12-31T23:59:59.5-01:30")),
            "1970-01-01T01:29:59.500+00:00");
  // Half a second before the epoch rounds down to -1; cutting towards zero would give 0.
  EXPECT_EQ(util::unix_seconds(*util::parse_rfc3339("1969-12-31T23:59:59.5Z")), -1);
}

}  // namespace log_lines_cases
