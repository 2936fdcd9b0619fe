// What reaches the engine for each log option, the tail rule and the export's
// line filter.
#include "commands/logs.hpp"

#include <gtest/gtest.h>

namespace {

using commands::FilterState;
using commands::LineFilter;
using commands::LogsOption;

util::DateTime at(std::string_view text) { return util::DateTime{*util::parse_rfc3339(text)}; }

std::string query_of(const engine::Request& r) {
  std::string out;
  for (const auto& [k, v] : r.query) out += (out.empty() ? "" : "&") + k + "=" + v;
  return out;
}

TEST(LogRequests, TailIsADecimalCappedAt10000Or200) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "200"}, {"50", "50"},  {"+50", "50"},  {"+050", "50"}, {"0", "0"},         {"20000", "10000"},
      {"all", "200"},        {"-5", "200"}, {" 10", "200"}, {"1e3", "200"}, {"4294967296", "200"}, {"+", "200"},
      {"", "200"},           {"4294967295", "10000"}};
  for (const auto& [tail, want] : cases) EXPECT_EQ(commands::normalize_tail(tail), want) << tail.value_or("(absent)");
}

TEST(LogRequests, QueryFollowsTheOption) {
  EXPECT_EQ(commands::build_logs_request("web", LogsOption{}).path, "/containers/web/logs");
  EXPECT_EQ(query_of(commands::build_logs_request("web", LogsOption{})),
            "follow=true&stdout=true&stderr=true&since=0&timestamps=true&tail=200");
  LogsOption ranged{.timestamps = false,
                    .tail = "+050",
                    .since = at("2024-05-01T10:20:30.900Z"),
                    .until = at("2024-05-01T12:20:31+02:00"),
                    .follow = false};
  EXPECT_EQ(query_of(commands::build_logs_request("web", ranged)),
            "follow=false&stdout=true&stderr=true&since=1714558830&until=1714558831&timestamps=false&tail=50");
}

TEST(LogRequests, HistoryAsksForTheWholeLogUpToTheExactInstant) {
  LogsOption option{.timestamps = false, .tail = "5000", .since = at("2024-05-01T10:00:00Z"), .until = at("2024-05-02T00:00:00Z"), .follow = true};
  auto r = commands::build_history_request("web", option, at("2024-05-01T10:20:30.999Z").value);
  EXPECT_EQ(query_of(r),
            "follow=false&stdout=true&stderr=true&since=1714557600&until=1714558830.999000000&timestamps=true&tail=all");
  auto before_1970 = commands::build_history_request("web", LogsOption{}, at("1969-12-31T23:59:59.250Z").value);
  EXPECT_NE(query_of(before_1970).find("until=-1.250000000"), std::string::npos) << query_of(before_1970);
}

TEST(LogRequests, FilterKeepsMessagesByKeywordOrExpression) {
  struct Case {
    FilterState filter;
    std::string message;
    bool kept;
  };
  const std::vector<Case> cases = {
      {{"", false, false}, "anything", true},
      {{"", false, true}, "anything", true},
      {{"error", false, false}, "An ERROR here", true},
      {{"error", false, false}, "all fine", false},
      {{"error", true, false}, "An ERROR here", false},
      {{"error", true, false}, "an error here", true},
      {{"STRASSE", false, false}, "straße", false},
      {{"ÉTÉ", false, false}, "un été chaud", true},
      {{"a.c", false, false}, "abc", false},
      {{"a.c", false, false}, "a.c", true},
      {{"^get", false, true}, "GET /index", true},
      {{"^get", false, true}, "post get", false},
      {{"^get", true, true}, "GET /index", false},
      {{"(a+)+$", true, true}, std::string(5000, 'a') + "!", false},
  };
  for (const auto& c : cases) {
    auto filter = LineFilter::make(c.filter);
    ASSERT_TRUE(filter) << c.filter.keyword;
    EXPECT_EQ(filter->keeps(c.message), c.kept) << c.filter.keyword << " on " << c.message.substr(0, 40);
  }
  EXPECT_TRUE(LineFilter::make(std::nullopt)->keeps("x"));
}

TEST(LogRequests, AnExpressionThatDoesNotCompileSaysWhy) {
  for (const char* bad : {"(", "a{2,1}", "[z-a]"}) {
    auto filter = LineFilter::make(FilterState{bad, false, true});
    ASSERT_FALSE(filter) << bad;
    EXPECT_TRUE(filter.error().text.starts_with("Invalid regex: ")) << filter.error().text;
    EXPECT_GT(filter.error().text.size(), std::string("Invalid regex: ").size());
  }
  EXPECT_TRUE(LineFilter::make(FilterState{"(", false, false})) << "a plain keyword is no expression";
}

}  // namespace
