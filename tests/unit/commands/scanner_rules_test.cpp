// The scanner's pure rules: its argument list, how its diagnostic output is cut
// into lines, how its report is read, and the installed version's file.
#include "commands/image_scan.hpp"
#include "commands/scanner_install.hpp"
#include "services/release_site.hpp"
#include "services/scan_report.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace scanner_rules_cases {

using commands::ScanProgressLines;

// A repository that is empty or blank after trimming counts as none, and the flag is then left out
// altogether. Passing it with an empty value would make the scanner look for a database with no
// name. Flag and value go before the image, which stays the last argument.
TEST(ScannerRules, ArgumentsTrimTheRepositoryAndEndWithTheImage) {
  const std::vector<std::string> base{"image", "--format", "json", "--scanners", "vuln", "--image-src", "docker", "--cache-dir", "/c"};
  struct Case {
    std::optional<std::string> repository;
    std::vector<std::string> tail;
  } cases[] = {
      {std::nullopt, {"img:1"}},
      {"", {"img:1"}},
      {" \t ", {"img:1"}},
      {"  reg:5000/db:2 ", {"--db-repository", "reg:5000/db:2", "img:1"}},
  };
  for (const auto& c : cases) {
    auto expected = base;
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(commands::trivy_scan_args("/c", "img:1", c.repository), expected) << c.repository.value_or("(none)");
  }
}

TEST(ScannerRules, LinesEndAtCarriageReturnsAndLineFeeds) {
  std::string buffer = "a\r\r\nb\n  \n\u3000x\u00a0\rrest";
  // Lines that are empty after trimming are dropped, so "\r\r\n" yields nothing extra. Trimming
  // covers Unicode blanks too: U+3000 and U+00A0 around the x disappear.
  EXPECT_EQ(commands::split_complete_lines(buffer), (std::vector<std::string>{"a", "b", "x"}));
  // Text after the last line end stays in the buffer, since more of that line may still come.
  EXPECT_EQ(buffer, "rest");

  // A line over many pieces arrives once, whole; a character split between
  // pieces is decoded whole; a stray byte is one U+FFFD.
  ScanProgressLines lines;
  std::vector<std::string> got;
  // The bytes e2, 82 and ac of the euro sign arrive in three different pieces, so decoding each
  // piece by itself would spoil it. The 0xff fits no character and becomes one U+FFFD. The last
  // piece holds only the first two bytes of a four-byte character.
  for (std::string piece : {"par", "tial \xe2", "\x82", "\xac \xff", "done\nnext", "\xf0\x9f"})
    for (auto& l : lines.feed(piece)) got.push_back(l);
  EXPECT_EQ(got, (std::vector<std::string>{"partial \u20ac \uFFFDdone"}));
  // Finishing hands out the line that never got its end. The two bytes of the cut character become
  // a single U+FFFD, and nothing is left for a second call.
  EXPECT_EQ(lines.finish(), std::optional<std::string>("next\uFFFD"));
  EXPECT_EQ(lines.finish(), std::nullopt);
}

TEST(ScannerRules, ReportsAreReadStrictly) {
  // The "Extra" key is one the reader does not know; it is there to show that unknown keys are
  // passed over, even with a list as value.
  auto vuln = [](std::string severity) {
    return R"({"VulnerabilityID":"CVE-1","Severity":")" + severity + R"(","PkgName":"p","InstalledVersion":"1","Extra":[1]})";
  };
  auto result = services::read_scan_report(R"({"Results":[{"Target":"t","Vulnerabilities":[)" + vuln("critical") + "," +
                                           vuln("High") + "," + vuln("") + "," + vuln("NEGLIGIBLE") + "," + vuln("UNKNOWN") +
                                           "," + vuln("low") + R"(]},{"Vulnerabilities":[)" + vuln("MEDIUM") + "]}]}  \n");
  ASSERT_TRUE(std::holds_alternative<services::ScanResult>(result));
  auto& r = std::get<services::ScanResult>(result);
  // Severities are counted without regard to case, one each for the four known levels. The empty
  // text, NEGLIGIBLE and UNKNOWN all fall under unknown, which makes 3. The entries of both
  // results are added up, 7 in total.
  EXPECT_EQ(json_codec::to_json(r.summary).dump(), R"({"critical":1,"high":1,"medium":1,"low":1,"unknown":3})");
  EXPECT_EQ(r.vulnerabilities.size(), 7u);
  // Only the counting ignores case; the entry keeps the severity as the report spells it.
  EXPECT_EQ(r.vulnerabilities[0].severity, "critical");

  // Keys of the same names deeper inside keys that are not read change nothing.
  auto nested = services::read_scan_report(
      R"({"Metadata":{"Results":[1],"Target":"no"},"Results":[{"Target":null,"Vulnerabilities":null,"Extra":{"Vulnerabilities":[{}]}},)"
      R"({"Target":"img","Vulnerabilities":[{"VulnerabilityID":"A","Severity":"LOW","PkgName":"p","InstalledVersion":"1",)"
      R"("FixedVersion":null,"Title":"t","Layer":{"PkgName":5}}]}]})");
  ASSERT_TRUE(std::holds_alternative<services::ScanResult>(nested));
  auto& n = std::get<services::ScanResult>(nested);
  // A null Target is accepted and does not keep the "img" of a later result from being used.
  EXPECT_EQ(n.target, "img");
  ASSERT_EQ(n.vulnerabilities.size(), 1u);
  // A null FixedVersion and an absent Description come out alike, as null. The wrongly typed
  // PkgName inside Layer does no harm, since Layer is not read.
  EXPECT_EQ(json_codec::to_json(n.vulnerabilities[0]).dump(),
            R"({"id":"A","severity":"LOW","pkg_name":"p","installed_version":"1","fixed_version":null,"title":"t","description":null,"primary_url":null})");

  // Strictness reaches further than the fields that are read: a key given twice fails even inside
  // an unknown object. Required fields may be neither absent nor null, whereas an optional one may
  // be null but not of another type.
  for (const char* bad : {"", "[]", "null", R"({"Results":[{"Vulnerabilities":[{"VulnerabilityID":"X"}]}]})",
                          R"({"Results":{}})", R"({"a":1,"a":2})", R"({"x":{"a":1,"a":2}})", "{} x", R"({"Results":[5]})",
                          R"({"Results":[{"Target":7}]})",
                          R"({"Results":[{"Vulnerabilities":[{"VulnerabilityID":null,"Severity":"LOW","PkgName":"p","InstalledVersion":"1"}]}]})",
                          R"({"Results":[{"Vulnerabilities":[{"VulnerabilityID":"X","Severity":"LOW","PkgName":"p","InstalledVersion":"1","Title":3}]}]})",
                          "{\"Results\":[{\"Target\":\"\xff\"}]}"}) {
    auto read = services::read_scan_report(bad);
    EXPECT_TRUE(std::holds_alternative<services::ScanReportError>(read)) << bad;
  }
}

// The report is read in the order of its text: what is wrong first is what the
// message says, a value that does not fit before text further on that is no JSON.
TEST(ScannerRules, ReportMessagesSayWhatComesFirst) {
  // Several rows have two faults, and the message must name the earlier one. In the first, the 5
  // is met before the text breaks off. The entry with only Severity and PkgName is judged at its
  // closing brace, ahead of the missing end of the report. A leading byte order mark is skipped,
  // and 1e-400 is too small for a double and shows as 0.0. Column 27 is one past the 26 characters
  // of the cut report.
  struct Case {
    std::string report;
    std::string message;
  } cases[] = {
      {R"({"Results":5,)", "invalid type: integer `5`, expected a sequence"},
      {R"({"Results":[{"Vulnerabilities":[{"Severity":7}]}]} x)", "invalid type: integer `7`, expected a string"},
      {R"({"Results":[{"Vulnerabilities":[{"Severity":"LOW","PkgName":"p"}]}])", "missing field `VulnerabilityID`"},
      {R"({"Results":[],"Results":[]})", "duplicate field `Results`"},
      {R"({"Results":[{"Target":["x"]}]})", "invalid type: sequence, expected a string"},
      {R"("report")", "invalid type: string \"report\", expected struct TrivyOutput"},
      {"\xEF\xBB\xBF{\"Results\":[{\"Target\":1e-400}]}", "invalid type: floating point `0.0`, expected a string"},
      {R"({"Results":[{"Target":"x"})",
       "parse error at line 1, column 27: syntax error while parsing array - unexpected end of input; expected ']'"},
      {R"({"Results":[{"Target":"x"}]} x)",
       "parse error at line 1, column 30: syntax error while parsing value - invalid literal; last read: '\"x\"}]} x'; "
       "expected end of input"},
  };
  for (const auto& c : cases) {
    auto read = services::read_scan_report(c.report);
    ASSERT_TRUE(std::holds_alternative<services::ScanReportError>(read)) << c.report;
    EXPECT_EQ(std::get<services::ScanReportError>(read).description, c.message) << c.report;
  }
  // A NUL byte after the report ends it, as the strict reader has it.
  auto ended = services::read_scan_report(std::string("{\"Results\":null}\0{", 18));
  // The length 18 covers 16 bytes of report, the NUL and one brace. Without it the string would
  // stop at the NUL and the brace would never reach the reader. A null Results is accepted as
  // well.
  EXPECT_TRUE(std::holds_alternative<services::ScanResult>(ended));
}

TEST(ScannerRules, ReleaseTagsAndTheVersionFile) {
  // All leading v's are dropped, so "vv1.2" gives "1.2". Taking the version from the tag does not
  // judge it: "../x" comes out unchanged, and only the second function turns it down. That one
  // rejects empty text, slashes, "..", a leading hyphen and blanks, so a caller has to ask both.
  struct Case {
    const char* tag;
    const char* version;
    bool plain;
  } cases[] = {{"v0.58.1", "0.58.1", true},  {"vv1.2", "1.2", true},     {"1.2-rc.1+b", "1.2-rc.1+b", true},
               {"v", "", false},              {"v../x", "../x", false}, {"v1/../../x", "1/../../x", false},
               {"v1..2", "1..2", false},      {"v-rm", "-rm", false},   {"v1 2", "1 2", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(commands::version_of_tag(c.tag), c.version) << c.tag;
    EXPECT_EQ(commands::plain_version_text(c.version), c.plain) << c.tag;
  }
  // The exact text is compared, so the two-space indent, the order of the keys and the missing
  // final line end are all fixed.
  EXPECT_EQ(commands::version_file_text({"0.58.1", "2026-01-02T03:04:05.120+00:00"}),
            "{\n  \"version\": \"0.58.1\",\n  \"installed_at\": \"2026-01-02T03:04:05.120+00:00\"\n}");
}

// The first matching line wins, which gives "aaa" although a second line names the same file.
// Leading blanks, a tab as separator and a carriage return at the end are tolerated, and the sum
// keeps its case. No match gives nullopt, not an empty sum that could be compared by mistake.
TEST(ScannerRules, ChecksumListLines) {
  const std::string name = "trivy_1_Linux-64bit.tar.gz";
  struct Case {
    std::string list;
    std::optional<std::string> expected;
  } cases[] = {
      {"aaa  trivy_1_Linux-64bit.tar.gz\r\nbbb  trivy_1_Linux-64bit.tar.gz\n", "aaa"},
      {"  ABC\ttrivy_1_Linux-64bit.tar.gz.sig\n", "ABC"},
      {"ccc  trivy_1_windows-64bit.zip\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(services::expected_checksum(c.list, name), c.expected) << c.list;
}

}  // namespace scanner_rules_cases
