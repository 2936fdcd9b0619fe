// The tail rule and the line filter that container and pod log exports share.
#include "services/log_filter.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace log_filter_cases {

using services::FilterState;
using services::LineFilter;

// Pins down how a requested tail length is normalized and which messages a line filter keeps. The
// tail cases call normalize_tail directly, while the filter cases go through LineFilter::make,
// which gives either a filter or an error, so each test checks the result before using it. The
// tables list input beside the expected outcome.
TEST(LogFilter, TailIsADecimalCappedAt10000Or200) {
  // An optional plus sign and leading zeros are accepted, and text that is not wholly a number
  // falls back to 200. 4294967295 still fits in 32 unsigned bits and is capped to 10000, but
  // 4294967296 does not fit and gives 200.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "200"}, {"50", "50"},  {"+50", "50"},  {"+050", "50"}, {"0", "0"},         {"20000", "10000"},
      {"all", "200"},        {"-5", "200"}, {" 10", "200"}, {"1e3", "200"}, {"4294967296", "200"}, {"+", "200"},
      {"", "200"},           {"4294967295", "10000"}};
  for (const auto& [tail, want] : cases) EXPECT_EQ(services::normalize_tail(tail), want) << tail.value_or("(absent)");
}

TEST(LogFilter, FilterKeepsMessagesByKeywordOrExpression) {
  struct Case {
    FilterState filter;
    std::string message;
    bool kept;
  };
  // The first flag makes case matter and the second makes the keyword an expression; an empty
  // keyword keeps everything. Case folding reaches É but does not turn ß into ss. The last pattern
  // would take exponential time in a matcher that backtracks naively, so it also guards against a
  // hang.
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

TEST(LogFilter, AnExpressionThatDoesNotCompileSaysWhy) {
  for (const char* bad : {"(", "a{2,1}", "[z-a]"}) {
    auto filter = LineFilter::make(FilterState{bad, false, true});
    ASSERT_FALSE(filter) << bad;
    EXPECT_TRUE(filter.error().text.starts_with("Invalid regex: ")) << filter.error().text;
    // The prefix alone is not enough: a reason has to follow it.
    EXPECT_GT(filter.error().text.size(), std::string("Invalid regex: ").size());
  }
  EXPECT_TRUE(LineFilter::make(FilterState{"(", false, false})) << "a plain keyword is no expression";
}

}  // namespace log_filter_cases
