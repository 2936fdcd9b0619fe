// The volume browser's helper container on the private dockerd: made only for
// a volume that exists, mounting it (never a host folder) at /data, removed
// only when it is a helper; the start-up sweep; a pull whose stream reports an
// error, from the engine stand-in.
#include "../peers/engine_standin.hpp"
#include "container_engine_fixture.hpp"

#include "app/stale_helpers.hpp"
#include "commands/file_transfers.hpp"
#include "commands/files.hpp"
#include "commands/volume_browse.hpp"

#include <gtest/gtest.h>

namespace volume_browser_engine_cases {

using namespace container_test;

// Returns the keys in the order the record yields them. The pull test compares that order too, and
// the one it expects is not alphabetical, so it depends on a Json type that keeps insertion order.
std::vector<std::string> keys_of(const Json& record) {
  std::vector<std::string> keys;
  for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Adds the volume commands and the file commands to one table, because a helper is used through
// the ordinary file commands with its container id. The names in volumes decide which helpers
// belong to the running test.
class VolumeBrowser : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    commands::register_volume_browse_commands(table);
    commands::register_files_commands(table);
    commands::register_file_transfer_commands(table);
  }
  void TearDown() override {
    // Helpers go before the base class cleans up, since Docker does not remove a volume that a
    // container still uses. Errors are swallowed one by one, so a helper that vanished after the
    // listing does not keep the others from being removed.
    for (const auto& c : helpers()) {
      try {
        run(client->send({.method = engine::Method::delete_,
                          .path = engine::path({"containers", c["Id"].get<std::string>()}),
                          .query = {{"force", "true"}}}));
      } catch (...) {
      }
    }
    EngineFixture::TearDown();
  }
  // Helpers of this test's volumes.
  Json helpers() {
    // Without all=true the engine lists only running containers, and a helper that was created but
    // not started would be missed.
    Json all = run(client->json({.path = "/containers/json",
                                 .query = {{"all", "true"}, {"filters", R"({"label":["tarnowick.volume-browser=true"]})"}}}));
    Json mine = Json::array();
    // The label filter matches helpers of any volume on this dockerd; comparing the volume name
    // keeps the counts and the clean-up to this test's own.
    for (auto& c : all)
      for (const auto& v : volumes)
        if (c["Labels"].value("tarnowick.volume-name", "") == v) mine.push_back(c);
    return mine;
  }
  std::string volume(const std::string& what) {
    std::string name = "twk-vb-" + what + "-" + std::to_string(::getpid());
    run(client->json({.method = engine::Method::post, .path = "/volumes/create", .body = Json{{"Name", name}}}));
    volumes.push_back(name);
    return name;
  }
  // What `docker run --rm -v VOL:/v test-image ls -la /v` would list.
  std::string listing_of(const std::string& vol) {
    // The container name is the same on each call within a process, so the container must be
    // removed before returning or a second call would meet a name conflict. Reading through a
    // separate container shows what is in the volume itself, not what the helper reports.
    auto id = create("twk-vb-ls-" + std::to_string(::getpid()),
                     {{"Cmd", {"ls", "-la", "/v"}}, {"HostConfig", {{"Binds", {vol + ":/v"}}}}});
    run(client->json({.method = engine::Method::post, .path = engine::path({"containers", id, "start"})}));
    // The wait answers once the command has exited, so the logs read next are complete.
    run(client->json({.method = engine::Method::post, .path = engine::path({"containers", id, "wait"})}));
    auto logs = run(client->send({.path = engine::path({"containers", id, "logs"}), .query = {{"stdout", "true"}}}));
    run(client->send({.method = engine::Method::delete_, .path = engine::path({"containers", id}), .query = {{"force", "true"}}}));
    return logs.body;
  }
};

TEST_F(VolumeBrowser, TheHelperMountsTheVolumeAtDataAndChangesReachTheVolume) {
  auto checked = call("check_volume_browser_image");
  ASSERT_TRUE(checked.ok) << checked.value.dump();
  // The extra parentheses keep the commas inside the braces from being taken as separators of
  // macro arguments.
  EXPECT_EQ(checked.value, (Json{{"exists", true}, {"image", "alpine:latest"}}));

  const std::string vol = volume("data");
  auto first = call("create_volume_browser", {{"volumeName", vol}}, std::chrono::seconds(30));
  ASSERT_TRUE(first.ok) << first.value.dump();
  // A second request for the same volume makes a second helper instead of sharing the first, so
  // closing one page leaves the other's container alone.
  auto second = call("create_volume_browser", {{"volumeName", vol}}, std::chrono::seconds(30));
  ASSERT_TRUE(second.ok) << second.value.dump();
  const std::string id = first.value;
  EXPECT_NE(id, second.value.get<std::string>());

  auto record = inspect(id);
  EXPECT_EQ(record["State"]["Running"], true);
  EXPECT_EQ(record["Config"]["Labels"], (Json{{"tarnowick.volume-browser", "true"}, {"tarnowick.volume-name", vol}}));
  // rfind with position 0 tests for a prefix. Docker reports names with a leading slash, which
  // belongs to the 26 characters of the prefix, so the whole name is 62 long.
  EXPECT_EQ(record["Name"].get<std::string>().rfind("/tarnowick-volume-browser-", 0), 0u);
  EXPECT_EQ(record["Name"].get<std::string>().size(), std::string("/tarnowick-volume-browser-").size() + 36);
  // The command only keeps the container running so that file commands can work in it; with
  // AutoRemove the engine deletes it once it stops.
  EXPECT_EQ(record["Config"]["Cmd"], (Json{"sleep", "infinity"}));
  EXPECT_EQ(record["HostConfig"]["AutoRemove"], true);
  // Exactly one mount, and of type "volume": a host folder would appear as "bind".
  ASSERT_EQ(record["Mounts"].size(), 1u);
  EXPECT_EQ(record["Mounts"][0]["Type"], "volume");
  EXPECT_EQ(record["Mounts"][0]["Name"], vol);
  EXPECT_EQ(record["Mounts"][0]["Destination"], "/data");
  EXPECT_EQ(record["Mounts"][0]["RW"], true);

  std::vector<int> bytes = {104, 105, 10};
  auto saved = call("upload_to_container", {{"containerId", id}, {"path", "/data/note.txt"}, {"data", bytes}}, std::chrono::seconds(20));
  ASSERT_TRUE(saved.ok) << saved.value.dump();
  auto listed = call("list_container_files", {{"containerId", id}, {"path", "/data"}}, std::chrono::seconds(20));
  ASSERT_TRUE(listed.ok) << listed.value.dump();
  EXPECT_EQ(listed.value["total"], 1);
  EXPECT_EQ(listed.value["files"][0]["name"], "note.txt");
  // The file must be seen from another container as well, which proves it reached the volume and
  // not just the helper's own file system.
  EXPECT_NE(listing_of(vol).find("note.txt"), std::string::npos);
  auto deleted = call("delete_container_files", {{"containerId", id}, {"paths", {"/data/note.txt"}}}, std::chrono::seconds(20));
  ASSERT_TRUE(deleted.ok) << deleted.value.dump();
  EXPECT_EQ(listing_of(vol).find("note.txt"), std::string::npos);

  // The second round removes a helper that is already gone or going, and must answer with the same
  // success and null.
  for (int i = 0; i < 2; ++i) {
    auto removed = call("remove_volume_browser", {{"containerId", id}}, std::chrono::seconds(30));
    ASSERT_TRUE(removed.ok) << removed.value.dump();
    EXPECT_EQ(removed.value, Json(nullptr));
  }
  // The engine may still be finishing its own automatic removal when the call answers.
  for (int i = 0; i < 100 && exists(id); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(exists(id));
  EXPECT_TRUE(exists(second.value.get<std::string>())) << "the other page's helper stays";
}

TEST_F(VolumeBrowser, ANameThatIsNoVolumeCreatesNothing) {
  const std::string host_folder = ::testing::TempDir();
  // In a Docker bind an absolute path mounts the host folder, and an unknown name quietly creates
  // a new volume. Each of these names must therefore be refused before a container is made.
  for (const std::string& name : {std::string("twk-vb-missing-") + std::to_string(::getpid()), std::string("/etc"), host_folder,
                                 std::string("../x")}) {
    SCOPED_TRACE(name);
    // Noted although no such volume was made, so that helpers() would find a container created for
    // this name.
    volumes.push_back(name);
    auto refused = app_error(call("create_volume_browser", {{"volumeName", name}}, std::chrono::seconds(20)));
    EXPECT_EQ(refused["type"], "DockerApiError");
    EXPECT_EQ(refused["message"].get<std::string>().rfind("Docker responded with status code ", 0), 0u) << refused.dump();
    EXPECT_EQ(helpers().size(), 0u);
  }
  auto all = run(client->json({.path = "/containers/json",
                               .query = {{"all", "true"}, {"filters", R"({"label":["tarnowick.volume-browser=true"]})"}}}));
  for (const auto& c : all) EXPECT_NE(c["Labels"].value("tarnowick.volume-name", ""), "/etc");
}

TEST_F(VolumeBrowser, OnlyAHelperIsRemoved) {
  // This container carries no helper label, so the command must refuse it and leave it running.
  auto other = create_running("twk-vb-not-a-helper-" + std::to_string(::getpid()));
  auto refused = app_error(call("remove_volume_browser", {{"containerId", other}}, std::chrono::seconds(20)));
  EXPECT_EQ(refused["type"], "Other");
  EXPECT_EQ(state_of(other), "running");
  // A container that does not exist counts as already removed, not as an error.
  auto gone = call("remove_volume_browser", {{"containerId", "twk-no-such-container"}});
  ASSERT_TRUE(gone.ok) << gone.value.dump();
  EXPECT_EQ(gone.value, Json(nullptr));
}

TEST_F(VolumeBrowser, TheStartUpSweepRemovesHelpersInAnyState) {
  const std::string vol = volume("sweep");
  Json labels = {{"tarnowick.volume-browser", "true"}, {"tarnowick.volume-name", vol}};
  // Neither container mounts the volume; the labels alone make them helpers, for the sweep and for
  // helpers().
  Json body = {{"Image", engine_test::test_image()}, {"Cmd", {"sleep", "3600"}}, {"Labels", labels}};
  // This one is never started and the next one is, so the sweep meets one helper in the created
  // state and one running.
  auto created = run(client->json({.method = engine::Method::post, .path = "/containers/create", .body = body}))["Id"];
  auto running = run(client->json({.method = engine::Method::post, .path = "/containers/create", .body = body}))["Id"];
  run(client->json({.method = engine::Method::post, .path = engine::path({"containers", running.get<std::string>(), "start"})}));
  auto kept = create_running("twk-vb-kept-" + std::to_string(::getpid()));
  // Both must be visible first, otherwise finding none after the sweep would prove nothing.
  ASSERT_EQ(helpers().size(), 2u);

  run(app::cleanup_stale_helpers_on(socket));
  EXPECT_EQ(helpers().size(), 0u);
  EXPECT_EQ(state_of(kept), "running");
}

// With the peers' registry as dockerd's mirror, a removed helper image is
// really pulled again, its progress reaching the channel.
TEST_F(VolumeBrowser, AMissingImageIsPulledWithItsProgress) {
  if (!engine_test::env("TARNOWICK_TEST_DOCKER_MIRROR"))
    GTEST_SKIP() << "start the peers with PEERS_DOCKER_MIRROR=1 for a registry mirror";
  run(client->send({.method = engine::Method::delete_, .path = "/images/alpine:latest"}));
  // Whatever happens, the other tests find alpine:latest again.
  struct Restore {
    // Tags the test image as alpine:latest again from the destructor, so it also runs when an
    // ASSERT returns early. Exceptions are swallowed because one leaving a destructor would end
    // the program.
    engine::Client& c;
    ~Restore() {
      try {
        run(c.send({.method = engine::Method::post, .path = engine::path({"images", engine_test::test_image(), "tag"}),
                    .query = {{"repo", "alpine"}, {"tag", "latest"}}}));
      } catch (...) {
      }
    }
  } restore{*client};
  auto missing = call("check_volume_browser_image");
  ASSERT_TRUE(missing.ok);
  EXPECT_EQ(missing.value, (Json{{"exists", false}, {"image", "alpine:latest"}}));
  auto pulled = call("pull_volume_browser_image", {{"channel", channel(3)}}, std::chrono::seconds(60));
  ASSERT_TRUE(pulled.ok) << pulled.value.dump();
  EXPECT_EQ(pulled.value, Json(nullptr));
  auto sent = messages(3);
  ASSERT_FALSE(sent.empty());
  // Each message carries all four keys in this order; a value the engine did not send is still
  // present as null.
  for (const auto& m : sent) EXPECT_EQ(keys_of(m), (std::vector<std::string>{"status", "progress", "progress_detail", "id"}));
  auto present = call("check_volume_browser_image");
  EXPECT_EQ(present.value["exists"], true);
}

// There is nothing to compare: an exception out of either call fails the test. The first address
// is well formed but has no socket behind it, the second is no address at all.
TEST(VolumeBrowserSweep, AnEngineThatIsNotThereEndsTheSweepQuietly) {
  engine_test::run(app::cleanup_stale_helpers_on("/nonexistent/tarnowick-sweep.sock"));
  engine_test::run(app::cleanup_stale_helpers_on("not an endpoint at all"));
}

class VolumeBrowserPull : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    commands::register_volume_browse_commands(table);
  }
};

// A pull whose stream carries an error item fails with the fixed text and
// sends the progress before it; nothing is created.
TEST_F(VolumeBrowserPull, AnErrorItemInThePullStreamEndsItAsDockerStreamError) {
  std::atomic<int> creates{0};
  standin::Engine engine([&](const std::string& head) -> standin::Script {
    // The script sends two progress items, then an error item, each as a JSON line in its own
    // chunk; the empty chunk ends the body. The HTTP status is therefore a success, and the
    // failure is visible only inside the stream.
    if (head.find("/images/create") != std::string::npos)
      return {{{}, standin::chunked_head("application/json") +
                       standin::chunk(R"({"status":"Pulling fs layer","progressDetail":{},"id":"l1"})" "\n") +
                       standin::chunk(R"({"status":"Downloading","progress":"[=>  ]","progressDetail":{"current":5,"total":10},"id":"l1"})" "\n") +
                       standin::chunk(R"({"errorDetail":{"message":"unauthorized"},"error":"unauthorized: no"})" "\n") +
                       standin::chunk("")}};
    if (head.find("/containers/create") != std::string::npos) ++creates;
    if (head.find("/_ping") != std::string::npos) return {{{}, standin::reply(200, "OK", "text/plain", "OK")}};
    return {{{}, standin::reply(404, "Not Found", "application/json", R"({"message":"no"})")}};
  });
  use_engine(engine.path());
  auto answer = call("pull_volume_browser_image", {{"channel", channel(7)}});
  ASSERT_FALSE(answer.ok);
  // The engine's own text, "unauthorized: no", is not passed on to the caller.
  EXPECT_EQ(answer.value, (Json{{"type", "DockerApiError"}, {"message", "Docker stream error"}}));
  auto sent = messages(7);
  // The error item is not forwarded as progress, so two of the three items reach the channel.
  ASSERT_EQ(sent.size(), 2u);
  // The item has no "progress" and an empty "progressDetail": the first becomes null, the second
  // an object whose current and total are both null.
  EXPECT_EQ(sent[0], (Json{{"status", "Pulling fs layer"}, {"progress", nullptr}, {"progress_detail", {{"current", nullptr}, {"total", nullptr}}}, {"id", "l1"}}));
  EXPECT_EQ(sent[1]["progress_detail"], (Json{{"current", 5}, {"total", 10}}));
  EXPECT_EQ(creates, 0);
}

}  // namespace volume_browser_engine_cases
