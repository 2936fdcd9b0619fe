// The image list and the tunnel list the frame loads with every engine state.
#include "container_engine_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace image_list_engine_cases {

using namespace container_test;

class ImageList : public EngineFixture {};

std::vector<std::string> keys_of(const Json& record) {
  std::vector<std::string> keys;
  for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
  return keys;
}

std::vector<std::string> ids_of(const Json& list) {
  std::vector<std::string> ids;
  for (const auto& image : list) ids.push_back(image["Id"].get<std::string>());
  std::sort(ids.begin(), ids.end());
  return ids;
}

Json in_creation_order(Json list) {
  std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
    if (a["Created"] != b["Created"]) return a["Created"] > b["Created"];
    return a["Id"] < b["Id"];
  });
  return list;
}

TEST_F(ImageList, ListsTheEnginesImagesInItsOrderWithEveryKeyWritten) {
  // An untagged image: the engine sends null where it has no labels or digests.
  auto id = create("twk-image-list");
  auto image = run(client->json({.method = engine::Method::post, .path = "/commit", .query = {{"container", id}}}));
  images.push_back(image["Id"]);

  // Other tests share this engine and add or remove images: read again while its image set changed under the call.
  Json raw;
  auto listed = call("list_image");
  for (int attempt = 0; attempt < 5; ++attempt) {
    raw = run(client->json({.path = "/images/json"}));
    listed = call("list_image");
    if (ids_of(raw) == ids_of(run(client->json({.path = "/images/json"})))) break;
  }
  ASSERT_TRUE(listed.ok) << listed.value.dump();
  ASSERT_EQ(listed.value.size(), raw.size());
  // The engine orders by creation time in whole seconds and breaks ties anew on every reply.
  raw = in_creation_order(raw);
  const Json in_order = in_creation_order(listed.value);
  const std::vector<std::string> always = {"Id",   "ParentId", "RepoTags", "RepoDigests", "Created",
                                           "Size", "SharedSize", "Labels", "Containers"};
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const auto& got = in_order[i];
    EXPECT_EQ(got["Id"], raw[i]["Id"]) << "the engine's order";
    EXPECT_EQ(got["Size"], raw[i]["Size"]);
    auto keys = keys_of(got);
    for (const auto& k : always) EXPECT_NE(std::find(keys.begin(), keys.end(), k), keys.end()) << k;
    EXPECT_TRUE(got["RepoTags"].is_array());
    EXPECT_TRUE(got["RepoDigests"].is_array());
    EXPECT_TRUE(got["Labels"].is_object());
    EXPECT_EQ(got.contains("VirtualSize"), raw[i].contains("VirtualSize"));
  }
  auto test_image = std::find_if(listed.value.begin(), listed.value.end(), [](const Json& i) {
    for (const auto& t : i["RepoTags"])
      if (t == engine_test::test_image()) return true;
    return false;
  });
  EXPECT_NE(test_image, listed.value.end());
}

TEST_F(ImageList, TunnelsStartEmptyAndAnUnreachableEngineFailsTheImageList) {
  auto tunnels = call("list_tunnels");
  ASSERT_TRUE(tunnels.ok);
  EXPECT_EQ(tunnels.value, Json::array());

  use_engine("/nonexistent/tarnowick-test.sock");
  auto listed = call("list_image");
  EXPECT_FALSE(listed.ok);
  EXPECT_TRUE(listed.value.contains("type")) << listed.value.dump();
}

}  // namespace image_list_engine_cases
