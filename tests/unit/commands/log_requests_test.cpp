// What reaches the engine for each log option.
#include "commands/logs.hpp"

#include <gtest/gtest.h>

namespace log_requests_cases {

using commands::LogsOption;

// The parse result is dereferenced unchecked, so only valid RFC 3339 text may be passed in.
util::DateTime at(std::string_view text) { return util::DateTime{*util::parse_rfc3339(text)}; }

// Parameters are joined in the order the request holds them and without percent-encoding, so the
// expected texts pin the order too.
std::string query_of(const engine::Request& r) {
  std::string out;
  for (const auto& [k, v] : r.query) out += (out.empty() ? "" : "&") + k + "=" + v;
  return out;
}

TEST(LogRequests, QueryFollowsTheOption) {
  EXPECT_EQ(commands::build_logs_request("web", LogsOption{}).path, "/containers/web/logs");
  EXPECT_EQ(query_of(commands::build_logs_request("web", LogsOption{})),
            "follow=true&stdout=true&stderr=true&since=0&timestamps=true&tail=200");
  // The fraction of since is cut, not rounded: 10:20:30.900Z becomes 1714558830. The offset of
  // until is applied first, so 12:20:31+02:00 is 10:20:31Z, or 1714558831. "+050" is sent as the
  // number 50.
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
  // Only since is taken from the option here. Its tail, until, follow and timestamps give way to
  // fixed values and to the instant passed in.
  auto r = commands::build_history_request("web", option, at("2024-05-01T10:20:30.999Z").value);
  EXPECT_EQ(query_of(r),
            "follow=false&stdout=true&stderr=true&since=1714557600&until=1714558830.999000000&timestamps=true&tail=all");
  // A quarter past second -1 is written as whole seconds rounded down plus a positive fraction, so
  // -0.75 s becomes "-1.250000000".
  auto before_1970 = commands::build_history_request("web", LogsOption{}, at("1969-12-31T23:59:59.250Z").value);
  EXPECT_NE(query_of(before_1970).find("until=-1.250000000"), std::string::npos) << query_of(before_1970);
}

}  // namespace log_requests_cases
