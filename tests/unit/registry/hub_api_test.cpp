// The web API's requests and records: which names may enter a path, the
// addresses asked, and how answers are read (absent and null alike, unknown
// keys dropped, wrong types refused).
#include "registry/hub_api.hpp"
#include "util/json.hpp"

#include <gtest/gtest.h>

namespace hub_api_cases {

using registry::HubSearchResponse;
using registry::HubTagsResponse;

// Requests to the web API are checked from both ends: names going into an address, and JSON coming
// back. A first check refuses names that could leave their path segment, and the address builders
// encode whatever it lets through, so the two have to be read together. Answers are parsed into
// records and written out again, which shows in one text what was kept, filled with null or
// dropped. The last test holds the bodies that must not become a record.
TEST(HubApi, OnlyOneSegmentNamesPass) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", false},       {"a/b", false},   {"a\\b", false}, {"..", false},    {"a..b", false},
      {"...", false},    {".", true},      {"nginx", true}, {"my_image-1.0", true},
      {"with space", true}, {"?x", true},  {"%2e%2e", true}, {"\xc3\xa9t\xc3\xa9", true},
  };
  // An empty result means the name passes. Refused are the empty name, both kinds of slash and two
  // dots in a row anywhere, so "..." fails while a single "." passes. Blanks, "?" and "%2e%2e"
  // pass and rely on the encoding of the address builders.
  for (const auto& [value, passes] : cases) {
    auto refused = registry::validate_hub_param(value);
    EXPECT_EQ(!refused, passes) << value;
    if (refused) {
      EXPECT_EQ(refused->type(), "Other");
      EXPECT_EQ(refused->message(), "Invalid parameter: " + value);
    }
  }
}

TEST(HubApi, AddressesKeepEveryNameInsideItsSegment) {
  const std::string base = "https://hub.example";
  EXPECT_EQ(registry::hub_search_url(base, "nginx", 1, 25),
            "https://hub.example/v2/search/repositories/?query=nginx&page=1&page_size=25");
  // The query is form-encoded: blanks become "+", "&" becomes %26 and "=" becomes %3D, so the text
  // cannot add a parameter. Page 0 is passed on as it is.
  EXPECT_EQ(registry::hub_search_url(base, " a&b=c ", 0, 100),
            "https://hub.example/v2/search/repositories/?query=+a%26b%3Dc+&page=0&page_size=100");
  EXPECT_EQ(registry::hub_search_url(base, "", 2, 25), "https://hub.example/v2/search/repositories/?query=&page=2&page_size=25");
  EXPECT_EQ(registry::hub_detail_url(base, "library", "nginx"), "https://hub.example/v2/repositories/library/nginx/");
  // Names from the web API's own answers pass the check yet must not reshape the address.
  EXPECT_EQ(registry::hub_detail_url(base, "a?b", "c#d"), "https://hub.example/v2/repositories/a%3Fb/c%23d/");
  // The percent sign itself is encoded, so decoding once gives back the text "%2e%2e" and not two
  // dots.
  EXPECT_EQ(registry::hub_detail_url(base, "%2e%2e", "x"), "https://hub.example/v2/repositories/%252e%252e/x/");
  EXPECT_EQ(registry::hub_tags_url(base, "team", "app", 3, 25),
            "https://hub.example/v2/repositories/team/app/tags/?page=3&page_size=25&ordering=last_updated");
}

TEST(HubApi, RecordsReadAbsentAndNullAlikeAndDropUnknownKeys) {
  // The first result lacks short_description and the second has it as null; both must come out as
  // null. "owner" is not part of the record and disappears.
  auto page = json_codec::from_json<HubSearchResponse>(util::parse_json(
      R"({"count":2,"next":"https://hub.example/p2","results":[{"repo_name":"nginx","star_count":5,"owner":"x",)"
      R"("is_official":true},{"repo_name":"team/app","short_description":null}]})"));
  ASSERT_EQ(page.results.size(), 2u);
  // The members come out in the order of the record, with results first, although the input began
  // with count.
  EXPECT_EQ(util::dump_json(json_codec::to_json(page)),
            R"({"results":[{"repo_name":"nginx","short_description":null,"star_count":5,"pull_count":null,)"
            R"("is_official":true,"is_automated":null},{"repo_name":"team/app","short_description":null,)"
            R"("star_count":null,"pull_count":null,"is_official":null,"is_automated":null}],"count":2,)"
            R"("next":"https://hub.example/p2","previous":null})");

  auto tags = json_codec::from_json<HubTagsResponse>(
      util::parse_json(R"({"results":[{"name":"1.0","images":[{"os":"linux"}]},{"name":"2.0"}]})"));
  EXPECT_EQ(util::dump_json(json_codec::to_json(tags.results[0].images)), R"([{"architecture":null,"os":"linux","size":null}])");
  // Missing images stay an empty optional, which differs from a list with nothing in it.
  EXPECT_FALSE(tags.results[1].images);

  // An error body still reads as a record because no member is required, so a successful read does
  // not prove that the repository exists.
  auto detail = json_codec::from_json<registry::HubImageDetail>(util::parse_json(R"({"message":"object not found"})"));
  EXPECT_EQ(util::dump_json(json_codec::to_json(detail)),
            R"({"name":null,"namespace":null,"description":null,"full_description":null,"star_count":null,)"
            R"("pull_count":null,"last_updated":null,"is_private":null})");
}

TEST(HubApi, AnswersThatDoNotFitAreRefused) {
  // In a search answer the results list must be there. Other members may be absent, but a value of
  // the wrong type is refused even deep inside a result.
  const std::vector<std::string> bodies = {
      R"({"count":1})",                          // no results
      R"({"results":null})",                     // results null
      R"({"results":[],"count":-1})",            // a negative count
      R"({"results":[],"count":1.5})",           // a fraction
      R"({"results":[{"repo_name":7}]})",        // a text that is a number
      R"({"results":[{"is_official":"yes"}]})",  // a flag that is a text
  };
  // Every body is well-formed JSON, so the exception comes from filling the record and not from
  // the parser.
  for (const auto& body : bodies)
    EXPECT_ANY_THROW(json_codec::from_json<HubSearchResponse>(util::parse_json(body))) << body;
}

}  // namespace hub_api_cases
