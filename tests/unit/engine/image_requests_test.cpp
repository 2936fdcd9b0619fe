// What the image endpoints send to the engine for each argument, and how
// their replies are shaped.
#include "engine/api/images.hpp"
#include "engine/target.hpp"
#include "util/json.hpp"

#include <gtest/gtest.h>

#include "request_text.hpp"

namespace image_requests_cases {

namespace api = engine::api;

using engine_test::method_of;
using engine_test::target_of;

// The targets are compared as whole text, so encoding and key order are checked together with the
// values.
TEST(ImageRequests, EachEndpointSendsItsMethodPathAndQuery) {
  using Filters = std::map<std::string, std::vector<std::string>>;
  struct Case {
    const char* what;
    engine::Request request;
    std::string method, target;
  };
  const std::vector<Case> cases = {
      {"history", api::image_history_request("sha256:abc"), "GET", "/images/sha256%3Aabc/history"},
      {"a reference with a registry port and a namespace stays one segment",
       api::inspect_image_request("127.0.0.1:5000/team/app:1"), "GET", "/images/127.0.0.1%3A5000%2Fteam%2Fapp%3A1/json"},
      {"registry inspection", api::inspect_registry_image_request("app:1"), "GET", "/distribution/app%3A1/json"},
      {"search with an empty term still sends it", api::search_images_request(""), "GET",
       "/images/search?term=&filters=%7B%7D"},
      {"search encodes the term", api::search_images_request("a b&c"), "GET",
       "/images/search?term=a%20b%26c&filters=%7B%7D"},
      {"remove without options: no query", api::remove_image_request("app", std::nullopt), "DELETE", "/images/app"},
      {"remove with {}: both flags false", api::remove_image_request("app", api::RemoveImageOptions{}), "DELETE",
       "/images/app?force=false&noprune=false"},
      {"remove with force", api::remove_image_request("app", api::RemoveImageOptions{true, std::nullopt}), "DELETE",
       "/images/app?force=true&noprune=false"},
      {"tag without a tag: latest", api::tag_image_request("app", {"myapp", std::nullopt}), "POST",
       "/images/app/tag?repo=myapp&tag=latest"},
      {"tag keeps capitals and an empty tag", api::tag_image_request("app", {"MyApp", std::string()}), "POST",
       "/images/app/tag?repo=MyApp&tag="},
      {"tag for a registry with a port", api::tag_image_request("app", {"localhost:5000/app", std::string("1")}),
       "POST", "/images/app/tag?repo=localhost%3A5000%2Fapp&tag=1"},
      {"prune without options: no query", api::prune_images_request(std::nullopt), "POST", "/images/prune"},
      {"prune with {}: an empty map", api::prune_images_request(api::PruneImagesOptions{}), "POST",
       "/images/prune?filters=%7B%7D"},
      {"prune passes the filters on",
       api::prune_images_request(api::PruneImagesOptions{Filters{{"dangling", {"false"}}, {"until", {"24h"}}}}),
       "POST", "/images/prune?filters=%7B%22dangling%22%3A%5B%22false%22%5D%2C%22until%22%3A%5B%2224h%22%5D%7D"},
      {"load, quiet false", api::load_image_request("/tmp/a.tar", false), "POST", "/images/load?quiet=false"},
      {"load, quiet true", api::load_image_request("/tmp/a.tar", true), "POST", "/images/load?quiet=true"},
      {"export", api::export_image_request("team/app:1"), "GET", "/images/team%2Fapp%3A1/get"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(method_of(c.request), c.method);
    EXPECT_EQ(target_of(c.request), c.target);
    // Checked for each row, so a header added to any of these requests shows up here.
    EXPECT_TRUE(c.request.headers.empty()) << "no credentials travel with these requests";
  }
  auto load = api::load_image_request("/tmp/a.tar", false);
  // get_if returns null when the body holds another type, so the fatal check must come before the
  // pointer is used. The pointer refers into load and is valid as long as load is.
  auto* file = std::get_if<engine::FileBody>(&load.body);
  ASSERT_NE(file, nullptr) << "the archive is streamed from its file";
  EXPECT_EQ(file->path, "/tmp/a.tar");
  EXPECT_EQ(file->content_type, "application/json");
}

TEST(ImageReplies, PruneRepliesGiveOneTextPerItem) {
  struct Case {
    const char* reply;
    std::vector<std::string> deleted;
  };
  // An item that was merely untagged gives an empty text instead of being skipped, so the result
  // has one entry per item in the reply's order. A missing or null list gives no entries.
  const std::vector<Case> cases = {
      {R"({"ImagesDeleted":[{"Untagged":"a:1"},{"Deleted":"sha256:x"}],"SpaceReclaimed":10})", {"", "sha256:x"}},
      {R"({})", {}},
      {R"({"ImagesDeleted":null,"SpaceReclaimed":null})", {}},
      {R"({"ImagesDeleted":[{"Deleted":"a"},{"Deleted":"b"},{"Untagged":"c"}]})", {"a", "b", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // Goes through the model first, as a null list and a missing one must both read without an
    // error.
    auto reply = engine::read_model<engine::ImagesPruneResponse>(util::parse_json(c.reply));
    EXPECT_EQ(api::deleted_images(reply), c.deleted);
  }
}

TEST(ImageReplies, InspectKeepsItsMembersInOrderWithoutWhatTheEngineLeftOut) {
  // Engine order differs, Parent is missing, Container is not passed on, and
  // nulls inside the nested records go.
  auto reply = util::parse_json(R"({"Size":5,"Id":"sha256:a","Container":"c","RepoTags":["a:1"],
      "Config":{"Env":["A=1"],"Entrypoint":null,"Labels":{"k":"v"}},"Os":"linux","Created":"2024-01-01T00:00:00Z",
      "Metadata":{"LastTagTime":null},"RootFS":{"Type":"layers","Layers":["sha256:l"]}})");
  // Reading into the record is what drops Container, which has no member there, and leaves the
  // missing Parent unset.
  auto record = engine::read_model<engine::ImageInspect>(reply);
  // Both members are dereferenced, so the reply must contain Config and Metadata. Only nulls
  // inside them are removed: Entrypoint disappears from Config, and Metadata loses its one key but
  // stays as {}.
  record.Config = api::without_nulls(*record.Config);
  record.Metadata = api::without_nulls(*record.Metadata);
  // Compared as text because the order of keys is part of the check. The reply starts with Size,
  // but the record writes Id first and puts Size after Os.
  EXPECT_EQ(util::dump_json(json_codec::to_json(record)),
            R"({"Id":"sha256:a","RepoTags":["a:1"],"Created":"2024-01-01T00:00:00Z","Config":{"Env":["A=1"],)"
            R"("Labels":{"k":"v"}},"Os":"linux","Size":5,"RootFS":{"Type":"layers","Layers":["sha256:l"]},)"
            R"("Metadata":{}})");
}

TEST(ImageReplies, HistoryAndSearchRecordsKeepTheirKeyOrder) {
  // The completing step fills what the engine left empty: the null Tags becomes [] and the missing
  // Comment becomes "". Members with a value pass through unchanged.
  auto layer = engine::complete_history_item(engine::read_model<engine::HistoryResponseItem>(
      util::parse_json(R"({"Size":3,"Tags":null,"CreatedBy":"/bin/sh -c #(nop) CMD","Id":"<missing>","Created":7})")));
  EXPECT_EQ(util::dump_json(json_codec::to_json(layer)),
            R"({"Id":"<missing>","Created":7,"CreatedBy":"/bin/sh -c #(nop) CMD","Tags":[],"Size":3,"Comment":""})");
  auto found = engine::read_model<engine::ImageSearchResponseItem>(
      util::parse_json(R"({"star_count":2,"name":"n","is_official":true})"));
  // No completing step here, so members missing from the reply stay out of the result, and the
  // keys follow the record's order rather than the reply's.
  EXPECT_EQ(util::dump_json(json_codec::to_json(found)), R"({"is_official":true,"name":"n","star_count":2})");
  auto dist = engine::read_model<engine::DistributionInspect>(util::parse_json(
      R"({"Platforms":[{"os":"linux","architecture":"amd64","os.features":[]}],"Descriptor":{"digest":"sha256:d"}})"));
  // The nested platform is reordered too, with architecture before os. An empty os.features list
  // is a value and is kept, unlike a member that is absent.
  EXPECT_EQ(util::dump_json(json_codec::to_json(dist)),
            R"({"Descriptor":{"digest":"sha256:d"},"Platforms":[{"architecture":"amd64","os":"linux","os.features":[]}]})");
}

}  // namespace image_requests_cases
