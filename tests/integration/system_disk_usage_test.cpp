// Disk usage and pruning against real engines: the shared private dockerd
// for `system_df`, a dockerd of the test's own for `system_prune` (a prune
// removes whatever nothing uses, other tests' objects included).
#include "../unit/events_fixture.hpp"
#include "events_private_dockerd.hpp"

#include "state/client_registry.hpp"

namespace {

using namespace events_test;
using engine_test::Container;

class SystemCommands : public EventCommands {
 protected:
  void use_engine(const std::string& sock) {
    run(state::set_current_client(*app, state::LocalClient{"LOCALHOST", sock}));
  }
  static std::vector<std::string> keys_of(const dispatch::Json& record) {
    std::vector<std::string> keys;
    for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
    return keys;
  }
  static dispatch::Json find(const dispatch::Json& list, const char* key, const std::string& value) {
    for (const auto& e : list)
      if (e.value(key, "") == value) return e;
    return nullptr;
  }
};

TEST_F(SystemCommands, DiskUsageListsTheEnginesImagesContainersAndVolumes) {
  ENGINE_PEER_OR_SKIP(sock, "TARNOWICK_TEST_DOCKER_SOCK");
  use_engine(sock);
  auto client = engine::Client::open("unix://" + sock);
  const std::string volume = "tw-df-" + std::to_string(::getpid());
  run(client->json({.method = engine::Method::post, .path = "/volumes/create", .body = engine::Json{{"Name", volume}}}));
  Container c(client, {{"Image", engine_test::test_image()}, {"Cmd", {"true"}}}, "tw-df-" + std::to_string(::getpid()));

  auto [ok, df] = call("system_df");
  run(client->send({.method = engine::Method::delete_, .path = engine::path({"volumes", volume})}));
  ASSERT_TRUE(ok) << df.dump();
  ASSERT_EQ(keys_of(df), (std::vector<std::string>{"images", "containers", "volumes", "buildCache"}));

  auto image = run(client->json({.path = engine::path({"images", engine_test::test_image(), "json"})}));
  auto img = find(df["images"], "id", image["Id"].get<std::string>());
  ASSERT_FALSE(img.is_null()) << df["images"].dump();
  const std::string first_tag = image["RepoTags"][0];
  EXPECT_EQ(img["repository"], first_tag.substr(0, first_tag.rfind(':')));
  EXPECT_EQ(img["tag"], first_tag.substr(first_tag.rfind(':') + 1));
  EXPECT_EQ(img["size"], image["Size"]);
  EXPECT_GE(img["containers"].get<std::int64_t>(), 1);
  for (const auto& i : df["images"])
    EXPECT_EQ(i["uniqueSize"].get<std::int64_t>(), i["size"].get<std::int64_t>() - i["sharedSize"].get<std::int64_t>());

  auto con = find(df["containers"], "id", c.id());
  ASSERT_FALSE(con.is_null());
  EXPECT_EQ(con["names"], dispatch::Json::array({"/tw-df-" + std::to_string(::getpid())}));
  EXPECT_EQ(con["image"], engine_test::test_image());
  EXPECT_EQ(con["state"], "created");
  EXPECT_EQ(keys_of(con), (std::vector<std::string>{"id", "names", "image", "sizeRw", "sizeRootFs", "state"}));

  auto vol = find(df["volumes"], "name", volume);
  ASSERT_FALSE(vol.is_null()) << df["volumes"].dump();
  EXPECT_EQ(vol["driver"], "local");
  EXPECT_EQ(vol["refCount"], 0);
  EXPECT_GE(vol["size"].get<std::int64_t>(), 0);
  EXPECT_TRUE(df["buildCache"].is_array());
}

TEST_F(SystemCommands, AnEngineThatCannotBeReachedFailsBothCommands) {
  use_engine((data.path() / "none.sock").string());
  auto [ok, value] = call("system_df");
  EXPECT_FALSE(ok);
  EXPECT_TRUE(value.contains("type")) << value.dump();
  std::tie(ok, value) = call("system_prune", {{"options", {{"containers", true}}}});
  EXPECT_FALSE(ok);
  EXPECT_TRUE(value.contains("type")) << value.dump();
  std::tie(ok, value) = call("system_prune", {{"options", {{"containers", "yes"}}}});
  EXPECT_FALSE(ok);
  EXPECT_EQ(value, "invalid args `options` for command `system_prune`: invalid type: string \"yes\", expected a boolean");
}

TEST_F(SystemCommands, PruneRemovesOnlyTheSelectedKindsAndCountsThem) {
  std::string why;
  auto engine = PrivateDockerd::start(why);
  if (!engine) GTEST_SKIP() << why;
  use_engine(engine->socket());
  auto client = engine->client();
  auto create = [&](const char* path, engine::Json body) {
    return run(client->json({.method = engine::Method::post, .path = path, .body = std::move(body)}));
  };
  const engine::Json container{{"Image", engine_test::test_image()}, {"Cmd", {"true"}}};
  std::string c1 = create("/containers/create", container)["Id"], c2 = create("/containers/create", container)["Id"];
  create("/volumes/create", {{"Name", "tw-prune-v"}});
  create("/networks/create", {{"Name", "tw-prune-n"}});
  // A dangling image: committed from a container, without a tag.
  std::string base = create("/containers/create", container)["Id"];
  run(client->json({.method = engine::Method::post, .path = "/commit", .query = {{"container", base}}}));
  run(client->send({.method = engine::Method::delete_, .path = engine::path({"containers", base})}));

  auto exists = [&](std::string path) { return run(client->send({.path = std::move(path)})).status == 200; };

  auto [ok, none] = call("system_prune", {{"options", dispatch::Json::object()}});
  ASSERT_TRUE(ok) << none.dump();
  EXPECT_EQ(none.dump(),
            R"({"containers":{"count":0,"spaceReclaimed":0},"images":{"count":0,"spaceReclaimed":0},"networks":{"count":0,"spaceReclaimed":0},"volumes":{"count":0,"spaceReclaimed":0},"buildCache":{"count":0,"spaceReclaimed":0},"totalReclaimed":0})");
  std::tie(ok, none) = call("system_prune", {{"options", {{"buildCache", true}, {"images", nullptr}}}});
  EXPECT_EQ(none["totalReclaimed"], 0);
  EXPECT_TRUE(exists(engine::path({"containers", c1, "json"})));

  auto [ok2, containers] = call("system_prune", {{"options", {{"containers", true}}}});
  ASSERT_TRUE(ok2) << containers.dump();
  EXPECT_EQ(containers["containers"]["count"], 2);
  EXPECT_FALSE(exists(engine::path({"containers", c1, "json"})));
  EXPECT_FALSE(exists(engine::path({"containers", c2, "json"})));
  EXPECT_TRUE(exists("/volumes/tw-prune-v")) << "volumes were not selected";
  EXPECT_TRUE(exists("/networks/tw-prune-n"));

  auto [ok3, rest] = call("system_prune", {{"options", {{"images", true}, {"networks", true}, {"volumes", true}}}});
  ASSERT_TRUE(ok3) << rest.dump();
  EXPECT_EQ(rest["containers"]["count"], 0);
  EXPECT_GE(rest["images"]["count"].get<std::uint64_t>(), 1u);
  EXPECT_EQ(rest["networks"]["count"], 1);
  EXPECT_EQ(rest["networks"]["spaceReclaimed"], 0);
  EXPECT_EQ(rest["volumes"]["count"], 1);
  EXPECT_FALSE(exists("/volumes/tw-prune-v"));
  EXPECT_FALSE(exists("/networks/tw-prune-n"));
  EXPECT_TRUE(exists(engine::path({"images", engine_test::test_image(), "json"}))) << "tagged images stay";
  EXPECT_EQ(rest["totalReclaimed"], rest["images"]["spaceReclaimed"].get<std::int64_t>() +
                                        rest["volumes"]["spaceReclaimed"].get<std::int64_t>());
}

}  // namespace
