// The web API commands against its stand-in (HTTPS with the peers' test CA):
// paged search with count and links, repository detail and tags, the
// rate-limit and unreadable answers, names refused before any request, and
// the User-Agent every request carries.
#include "commands/hub.hpp"
#include "registry/public_registry.hpp"
#include "../peers/engine_test_support.hpp"
#include "../unit/command_call.hpp"

#include "dispatch/command_table.hpp"
#include "state/app_state.hpp"
#include "util/json.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace hub_commands_cases {

using testing_support::RecordingPage;
using Json = dispatch::Json;

class HubCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    auto api = engine_test::env("TARNOWICK_TEST_HUB_API");
    auto ca = engine_test::env("TARNOWICK_TEST_CA");
    if (!api || !ca) GTEST_SKIP() << "start the peers with the hub stand-ins";
    // Starts from the settings in force and replaces just the address and the certificate file, so
    // the other fields keep their values. This happens before the commands are registered.
    registry::PublicRegistry settings = registry::public_registry();
    settings.hub_api = *api;
    settings.ca_file = *ca;
    registry::set_public_registry(settings);
    // Unlike the two variables above, a missing request file variable fails the test instead of
    // skipping it, because value() throws on an empty optional.
    requests_file = engine_test::env("TARNOWICK_TEST_HUB_REQUESTS").value();
    table.set_state(app);
    commands::register_hub_commands(table);
    registry = engine_test::env("TARNOWICK_TEST_REGISTRY").value_or("");
  }

  // Each call gets a fresh id from the counter and up to 30 seconds for its answer.
  RecordingPage::Answer call(std::string name, Json args) {
    return testing_support::call_command(table, page, ++next_id, std::move(name), std::move(args), std::chrono::seconds(30));
  }

  // The requests the stand-in has seen so far.
  std::vector<Json> requests() {
    // The file holds one JSON record per line and is read from the start on each call, so the
    // result also has what earlier tests asked for. The newest request is the last element.
    std::vector<Json> out;
    std::ifstream in(requests_file);
    for (std::string line; std::getline(in, line);) out.push_back(util::parse_json(line));
    return out;
  }

  std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::make_app_state());
  std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
  dispatch::CommandTable table;
  std::uint64_t next_id = 0;
  std::string requests_file, registry;
};

TEST_F(HubCommands, SearchPagesCarryCountAndLinksAsSent) {
  auto first = call("search_hub_images", {{"query", "app"}});
  ASSERT_TRUE(first.ok) << first.value.dump();
  EXPECT_EQ(first.value["results"].size(), 25u);
  // The count covers all matches and not just this page: 31 matches make a first page of 25 and a
  // second of 6, which the next call reads.
  EXPECT_EQ(first.value["count"], 31);
  EXPECT_TRUE(first.value["next"].get<std::string>().ends_with("page=2&page_size=25"));
  EXPECT_TRUE(first.value["previous"].is_null());
  EXPECT_EQ(first.value["results"][0], (Json{{"repo_name", registry + "/app"},
                                              {"short_description", "The peers' test image"},
                                              {"star_count", 1234},
                                              {"pull_count", 1250000},
                                              {"is_official", false},
                                              {"is_automated", false}}));
  auto last = call("search_hub_images", {{"query", "app"}, {"page", 2}, {"pageSize", 25}});
  ASSERT_TRUE(last.ok) << last.value.dump();
  EXPECT_EQ(last.value["results"].size(), 6u);
  EXPECT_TRUE(last.value["next"].is_null());
  EXPECT_TRUE(last.value["previous"].is_string());

  // The spaces and the ampersand check the encoding of the query. An ampersand sent as it is would
  // end the search text and begin another parameter.
  auto none = call("search_hub_images", {{"query", "no such thing & more"}});
  ASSERT_TRUE(none.ok) << none.value.dump();
  // A search without matches is a success with an empty list and two null links, not an error.
  EXPECT_EQ(none.value, (Json{{"results", Json::array()}, {"count", 0}, {"next", nullptr}, {"previous", nullptr}}));

  auto seen = requests();
  // Three searches were made, so the first of them is third from the end. The size is checked
  // first because the subtraction would wrap around on a shorter list.
  ASSERT_GE(seen.size(), 3u);
  // The first call named neither page nor size; both defaults, 1 and 25, are written out in the
  // request.
  EXPECT_EQ(seen[seen.size() - 3]["query"], "query=app&page=1&page_size=25");
  // Spaces become plus signs and the ampersand becomes %26, so the whole text stays in one
  // parameter.
  EXPECT_EQ(seen.back()["query"], "query=no+such+thing+%26+more&page=1&page_size=25");
  for (const auto& r : seen) EXPECT_EQ(r["user_agent"], "Tarnowick") << r.dump();
}

TEST_F(HubCommands, AnswersThatAreNoRecordFailAsTheyShould) {
  struct Case {
    const char* query;
    const char* type;
  };
  const std::vector<Case> cases = {
      {"rate-limited", "Other"},
      {"not-json", "HttpRequestError"},
      {"wrong-types", "HttpRequestError"},
      {"cut-off", "HttpRequestError"},
  };
  for (const auto& c : cases) {
    auto answer = call("search_hub_images", {{"query", c.query}});
    ASSERT_FALSE(answer.ok) << c.query;
    EXPECT_EQ(answer.value["type"], c.type) << c.query << ": " << answer.value.dump();
  }
  EXPECT_EQ(call("search_hub_images", {{"query", "rate-limited"}}).value["message"],
            "Rate limited. Please try again later.");
  // Page 0 goes out as it is; the service's error body has no results.
  EXPECT_EQ(call("search_hub_images", {{"query", "app"}, {"page", 0}}).value["type"], "HttpRequestError");
  EXPECT_EQ(requests().back()["query"], "query=app&page=0&page_size=25");
}

TEST_F(HubCommands, DetailAndTagsOfARepository) {
  const auto slash = registry.find('/');
  // The registry's name serves as the namespace here. A slash in it would make it more than one
  // segment, and the commands would refuse it before asking.
  ASSERT_EQ(slash, std::string::npos);
  auto detail = call("get_hub_image_detail", {{"namespace", registry}, {"name", "app"}});
  ASSERT_TRUE(detail.ok) << detail.value.dump();
  EXPECT_EQ(detail.value["namespace"], registry);
  EXPECT_EQ(detail.value["pull_count"], 1250000);
  EXPECT_TRUE(detail.value["full_description"].get<std::string>().starts_with("# app"));
  EXPECT_EQ(detail.value.size(), 8u);  // the service's other keys are dropped

  auto tags = call("get_hub_image_tags", {{"namespace", registry}, {"name", "app"}});
  ASSERT_TRUE(tags.ok) << tags.value.dump();
  ASSERT_EQ(tags.value["results"].size(), 3u);
  EXPECT_EQ(tags.value["results"][0]["name"], "latest");  // newest first
  EXPECT_EQ(tags.value["results"][2]["name"], "v1");
  // A tag whose image list is null keeps the null; it does not become an empty list or fail the
  // whole answer.
  EXPECT_TRUE(tags.value["results"][1]["images"].is_null());
  // The tag list fills in page and size like the search does, and also asks for the order by last
  // update that the checks above rely on.
  EXPECT_EQ(requests().back()["query"], "page=1&page_size=25&ordering=last_updated");

  // An unknown repository: the detail reads as a record of nulls, the tag list fails.
  auto missing = call("get_hub_image_detail", {{"namespace", "nobody"}, {"name", "nothing"}});
  ASSERT_TRUE(missing.ok) << missing.value.dump();
  // The call itself succeeds for an unknown repository, so a caller has to look at the fields to
  // tell that nothing was found.
  EXPECT_TRUE(missing.value["name"].is_null());
  auto missing_tags = call("get_hub_image_tags", {{"namespace", "nobody"}, {"name", "nothing"}});
  ASSERT_FALSE(missing_tags.ok);
  EXPECT_EQ(missing_tags.value["type"], "HttpRequestError");
}

TEST_F(HubCommands, NamesThatAreNotOneSegmentAreRefusedBeforeAnyRequest) {
  // The length of the log before the refused calls; it must be the same after them.
  const auto before = requests().size();
  struct Case {
    const char* namespace_;
    const char* name;
    const char* message;
  };
  // The message repeats the refused value as it was given, so an empty name leaves nothing after
  // the colon. In the second case both values are bad, which shows the order of the checks.
  const std::vector<Case> cases = {
      {"a/b", "c", "Invalid parameter: a/b"},
      {"..", "a/b", "Invalid parameter: .."},  // the namespace is named first
      {"library", "", "Invalid parameter: "},
      {"library", "x\\y", "Invalid parameter: x\\y"},
  };
  for (const auto& c : cases) {
    // Both commands must apply the same rule, so the four cases make eight refused calls.
    for (const char* command : {"get_hub_image_detail", "get_hub_image_tags"}) {
      auto answer = call(command, {{"namespace", c.namespace_}, {"name", c.name}});
      ASSERT_FALSE(answer.ok);
      EXPECT_EQ(answer.value, (Json{{"type", "Other"}, {"message", c.message}})) << command;
    }
  }
  EXPECT_EQ(requests().size(), before);
  // A name from the service's own answers with "?" stays inside its segment.
  auto odd = call("get_hub_image_detail", {{"namespace", "a?b"}, {"name", "c#d"}});
  ASSERT_TRUE(odd.ok) << odd.value.dump();
  // Unescaped, the question mark would start the query and the path would end at
  // "/v2/repositories/a"; the number sign would start a fragment. Escaped as %3F and %23, both
  // stay in the path.
  EXPECT_EQ(requests().back()["path"], "/v2/repositories/a%3Fb/c%23d/");
}

}  // namespace hub_commands_cases
