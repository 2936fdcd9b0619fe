// Upgrading real containers to newer images pushed to the peers' registry:
// progress, both ways of swapping, rollback after a failure, cancellation,
// and registry credentials in their transfer form.
#include "container_engine_fixture.hpp"

#include "engine/models/images.hpp"
#include "util/base64.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <regex>

namespace container_upgrade_cases {

using namespace container_test;

// Images the tests upgrade to, all in the peers' open registry:
//   v1       the test image
//   v2       v1 with one more layer
//   broken   v2's like, without /bin/sleep, so a container running `sleep` cannot start
//   blobless pushed, then its configuration blob deleted: the pull fails inside the stream
struct Images {
  // Registry address, a slash and a name with the process id, without a tag. The tagged references
  // below are built from it, and one test runs a container from the bare form.
  std::string repo;
  // `latest` is a second tag on the same test image as `v1`. It is pushed because a reference
  // without a tag stands for `latest`, so the bare `repo` can be pulled.
  std::string v1, v2, broken, blobless, latest;
  // Stays empty when no such registry is configured; the credentials test checks this to decide
  // whether to skip.
  std::string auth_v1;  // the test image in the registry that asks for a login
  // Preparation fills in just the name. The network itself is created by the test that needs it.
  std::string network;
  // The image's id, not its reference. A container record carries the id under "Image", so a test
  // can tell which image a rebuilt container really runs even though the tags are strings of
  // another form.
  std::string v1_id;
};

// The images are made once per process and shared through the static `images_`, while containers
// belong to single tests. Each test uses its own container name and its own channel numbers, so
// the messages read back for one upgrade are not mixed with those of another.
class ContainerUpgrade : public EngineFixture {
 protected:
  // The base class goes first because it provides `client`, which the preparation needs. A skip
  // inside the base SetUp returns from that function alone, so it has to be looked for here before
  // going on.
  void SetUp() override {
    EngineFixture::SetUp();
    if (IsSkipped()) return;
    auto registry = engine_test::env("TARNOWICK_TEST_REGISTRY");
    if (!registry) GTEST_SKIP() << "TARNOWICK_TEST_REGISTRY is not set: start the peers with the registry";
    // GoogleTest builds a new fixture object for every test, so the flag is static to outlive
    // them. If prepare_images throws, call_once leaves the flag unset and the next test tries
    // again.
    static std::once_flag made;
    std::call_once(made, [&] { prepare_images(*registry); });
    ASSERT_FALSE(images_.v1.empty()) << "the test images could not be made";
    // Pulls start from scratch: what earlier tests pulled is gone.
    for (const auto& image : {images_.v2, images_.broken, images_.blobless})
      run(client->send({.method = engine::Method::delete_, .path = engine::path({"images", image})}));
  }

  // Runs after the last test, when there is no fixture object left, and therefore opens a client
  // of its own. An empty `v1` means that the preparation did not finish, so there is nothing
  // recorded to delete. The answers to the deletions are not looked at, since some images may
  // already be gone.
  static void TearDownTestSuite() {
    if (images_.v1.empty()) return;
    auto sock = engine_test::env("TARNOWICK_TEST_DOCKER_SOCK");
    auto c = engine::Client::open(*sock);
    for (const auto& image : {images_.v1, images_.latest, images_.v2, images_.broken, images_.blobless, images_.auth_v1})
      run(c->send({.method = engine::Method::delete_, .path = engine::path({"images", image})}));
  }

  // One progress message from a channel. `pull_progress` stays Json because it is null in the
  // first message of a pull and an object in those that pass on the engine's reports.
  struct Step {
    std::string step, message;
    Json pull_progress;
  };
  std::vector<Step> steps(std::uint32_t ch) {
    std::vector<Step> out;
    for (const auto& m : messages(ch)) out.push_back({m["step"], m["message"], m["pull_progress"]});
    return out;
  }
  // The messages after the pull, as "Step: message".
  std::vector<std::string> after_pull(std::uint32_t ch) {
    // How many pull messages arrive depends on the layers and the engine, so they are dropped
    // here. What remains is a fixed sequence that tests can compare whole: step "Done" with
    // message "Upgrade complete" becomes "Done: Upgrade complete".
    std::vector<std::string> out;
    for (const auto& s : steps(ch))
      if (s.step != "PullingImage") out.push_back(s.step + ": " + s.message);
    return out;
  }

  // Hands back the answer whether the upgrade succeeded or failed, so the same helper serves tests
  // that expect an error. Without credentials the field is sent as JSON null rather than left out.
  // The 90 seconds have to cover the pull as well as stopping, creating and starting.
  RecordingPage::Answer upgrade(const std::string& container, const std::string& image, bool backup,
                                std::uint32_t ch, Json credentials = nullptr) {
    return call("upgrade_container",
                {{"containerId", container},
                 {"newImage", image},
                 {"enableBackup", backup},
                 {"credentials", credentials},
                 {"channel", channel(ch)}},
                90s);
  }

  // The engine lists names with a leading "/", which is cut off again. A prefix such as "twk-up-a"
  // also matches "twk-up-a-bak-" with its digits, so comparing the result with a single name
  // proves that no backup or temporary container was left behind.
  std::vector<std::string> names_with_prefix(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& c : labelled())
      for (const auto& n : c["Names"])
        if (n.get<std::string>().starts_with("/" + prefix)) out.push_back(n.get<std::string>().substr(1));
    return out;
  }

  // Static because each test has its own fixture object; prepare_images writes it and the tests
  // read it.
  static Images images_;

 private:
  // The test image with the changes of `cmd`, committed as `image`, pushed and removed here.
  void build(const std::vector<std::string>& cmd, const std::string& image) {
    commit_variant(cmd, image, "twk-up-build-" + std::to_string(::getpid()));
    push(image);
    // With the local copy gone, a later upgrade has to fetch the image from the registry. If it
    // stayed, the engine would already hold the layer and no "Pull complete" would be reported for
    // it.
    run(client->send({.method = engine::Method::delete_, .path = engine::path({"images", image})}));
  }

  // Works in the order the steps depend on: tag and push the plain images, build the variants from
  // the test image, then damage one of them in the registry. The login registry comes last because
  // it is optional.
  void prepare_images(const std::string& registry) {
    // Everything is collected in a local value and published at the end, so an exception on the
    // way leaves `images_` as it was.
    Images made;
    // One repository per test process: parallel runs share the registry.
    made.repo = registry + "/twk-upgrade-" + std::to_string(::getpid());
    made.network = "twk-up-net-" + std::to_string(::getpid());
    made.v1 = made.repo + ":v1";
    made.v2 = made.repo + ":v2";
    made.broken = made.repo + ":broken";
    made.blobless = made.repo + ":blobless";
    tag(engine_test::test_image(), made.v1);
    push(made.v1);
    made.latest = made.repo + ":latest";
    tag(engine_test::test_image(), made.latest);
    push(made.latest);
    made.v1_id = image_id(made.v1);
    // A layer of its own (layers are shared by content across the engine's images).
    build({"sh", "-c", "echo v2 " + std::to_string(::getpid()) + " > /version"}, made.v2);
    // Creating a container does not check that its command exists, so this image passes the pull
    // and the creation and fails at the start. That is what leads an upgrade into its latest
    // rollback.
    build({"rm", "/bin/sleep"}, made.broken);
    // The extra file gives this image a configuration of its own, and so a digest of its own.
    // Deleting that blob leaves the other tags pullable.
    build({"sh", "-c", "echo gone > /gone"}, made.blobless);
    // Take the configuration blob away, so the engine fails after it has begun to report.
    auto reg = engine::Client::open("http://" + registry);
    // Cuts off the registry and the slash after it. With registry "reg:5000", eight characters
    // long, "reg:5000/twk-upgrade-42" is cut at position nine and gives "twk-upgrade-42".
    const std::string repository = made.repo.substr(registry.size() + 1);
    // The engine client serves here as a plain HTTP client for the registry. `versioned = false`
    // keeps the engine's version prefix off the path, and the Accept header asks for the manifest
    // form whose "config" entry names the blob by digest.
    auto manifest = run(reg->json({.path = "/v2/" + repository + "/manifests/blobless",
                                   .headers = {{"Accept", "application/vnd.docker.distribution.manifest.v2+json"}},
                                   .versioned = false}));
    // The manifest stays in place, so the tag still resolves and the pull begins; the engine finds
    // the blob missing when it asks for it.
    run(reg->request({.method = engine::Method::delete_,
                      .path = "/v2/" + repository + "/blobs/" + manifest["config"]["digest"].get<std::string>(),
                      .versioned = false}));
    if (auto auth = engine_test::env("TARNOWICK_TEST_AUTH_REGISTRY")) {
      made.auth_v1 = *auth + "/twk-upgrade-" + std::to_string(::getpid()) + ":v1";
      tag(engine_test::test_image(), made.auth_v1);
      engine::DockerCredentials login;
      // A missing user or password becomes an empty string here, so the push is still tried and
      // the registry decides about it.
      login.username = engine_test::env("TARNOWICK_TEST_AUTH_REGISTRY_USER").value_or("");
      login.password = engine_test::env("TARNOWICK_TEST_AUTH_REGISTRY_PASSWORD").value_or("");
      login.serveraddress = *auth;
      push(made.auth_v1, login);
      // Removed so that the credentials test has to go to the registry, both for the attempt
      // without a login and for the one with it.
      run(client->send({.method = engine::Method::delete_, .path = engine::path({"images", made.auth_v1})}));
    }
    // The last statement on purpose: a filled `v1` tells SetUp and TearDownTestSuite that all the
    // steps above were gone through.
    images_ = made;
  }
};

Images ContainerUpgrade::images_;

const std::regex kBackupName(".*-bak-[0-9]{14}");

TEST_F(ContainerUpgrade, BackupFlowMovesARunningContainerWithEverythingButItsImage) {
  const std::string net = images_.network;
  run(client->json({.method = engine::Method::post, .path = "/networks/create",
                    .body = Json{{"Name", net}, {"Labels", {{kTestLabel, test_name()}}}}}));
  networks.push_back(net);
  // Each setting given here is looked for again on the new container further down. The shell
  // writes into the volume and then turns into `sleep`, which keeps the container running.
  const std::string old_id = create_running(
      "twk-up-a", {{"Image", images_.v1},
                   {"Env", {"KEPT=1"}},
                   {"Volumes", {{"/data", Json::object()}}},
                   {"Cmd", {"sh", "-c", "echo kept > /data/f; exec sleep 3600"}},
                   {"HostConfig", {{"RestartPolicy", {{"Name", "unless-stopped"}}}}}});
  // Joined after creation, so the container is on the default bridge and on this network at once.
  // An upgrade that copied just the creation settings would lose the second network and its alias.
  run(client->json({.method = engine::Method::post, .path = engine::path({"networks", net, "connect"}),
                    .body = Json{{"Container", old_id}, {"EndpointConfig", {{"Aliases", {"api"}}}}}}));
  // The volume was requested by path alone, so the engine made up its name. That name is the one
  // way to tell later that the same volume was mounted again.
  const std::string volume = inspect(old_id)["Mounts"][0]["Name"];
  volumes.push_back(volume);  // the new container mounts it by name, so removing it keeps the volume

  auto answer = upgrade("twk-up-a", images_.v2, false, 1);
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  // Without a requested backup the old container is still renamed first, as the messages below
  // show, and deleted after the new one has started. Its name is therefore not handed out.
  EXPECT_EQ(answer.value["backup_container_name"], nullptr);
  const std::string new_id = answer.value["new_container_id"];

  auto all = steps(1);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all[0].step, "PullingImage");
  EXPECT_EQ(all[0].message, "Pulling image: " + images_.v2);
  EXPECT_TRUE(all[0].pull_progress.is_null());
  bool layer_pulled = false;
  // Starts at 1 because message 0 is the upgrade's own announcement, which has no progress object.
  // The loop ends at the first message of another step.
  for (std::size_t i = 1; i < all.size() && all[i].step == "PullingImage"; ++i) {
    ASSERT_TRUE(all[i].pull_progress.is_object());
    // An engine report may come without a status; the message is then expected to be an empty
    // string, not null.
    EXPECT_EQ(all[i].message, all[i].pull_progress["status"].is_string() ? all[i].pull_progress["status"] : Json(""));
    EXPECT_TRUE(all[i].pull_progress["error"].is_null());
    layer_pulled |= all[i].pull_progress["status"] == "Pull complete";
  }
  EXPECT_TRUE(layer_pulled) << "the new layer came from the registry";
  auto rest = after_pull(1);
  // A running container without a kept backup takes the longest way: stop, rename, create, start,
  // clean up and finish, which makes six messages.
  ASSERT_EQ(rest.size(), 6u) << ::testing::PrintToString(rest);
  EXPECT_EQ(rest[0], "BackingUp: Stopping container");
  EXPECT_TRUE(std::regex_match(rest[1], std::regex("BackingUp: Renaming to: twk-up-a-bak-[0-9]{14}"))) << rest[1];
  EXPECT_EQ(rest[2], "CreatingContainer: Creating new container");
  EXPECT_EQ(rest[3], "StartingContainer: Starting container");
  EXPECT_EQ(rest[4], "Done: Cleaning up backup");
  EXPECT_EQ(rest[5], "Done: Upgrade complete");

  auto now = inspect("twk-up-a");
  EXPECT_EQ(now["Id"], new_id);
  EXPECT_NE(new_id, old_id);
  EXPECT_EQ(now["State"]["Status"], "running");
  EXPECT_EQ(now["Config"]["Image"], images_.v2);
  // "Config.Image" above is the reference the container was created with, while this "Image" is
  // the id it resolved to. Checking both shows that the new reference was recorded and that the
  // new image is in use.
  EXPECT_EQ(now["Image"], image_id(images_.v2));
  EXPECT_NE(std::find(now["Config"]["Env"].begin(), now["Config"]["Env"].end(), "KEPT=1"), now["Config"]["Env"].end());
  EXPECT_EQ(now["HostConfig"]["RestartPolicy"]["Name"], "unless-stopped");
  ASSERT_TRUE(now["NetworkSettings"]["Networks"].contains(net)) << now["NetworkSettings"];
  // The list is searched instead of compared, because the engine may add aliases of its own.
  auto aliases = now["NetworkSettings"]["Networks"][net]["Aliases"];
  EXPECT_NE(std::find(aliases.begin(), aliases.end(), "api"), aliases.end()) << aliases;
  EXPECT_TRUE(now["NetworkSettings"]["Networks"].contains("bridge"));
  ASSERT_EQ(now["Mounts"].size(), 1u);
  EXPECT_EQ(now["Mounts"][0]["Name"], volume) << "the anonymous volume and its data stay with the container";
  EXPECT_EQ(now["Mounts"][0]["Destination"], "/data");
  EXPECT_FALSE(exists(old_id)) << "no backup was asked for";
  EXPECT_EQ(names_with_prefix("twk-up-a"), std::vector<std::string>{"twk-up-a"});
}

// The old container was created but not started, so the upgrade has nothing to stop and must not
// start the successor either. This leaves three messages, and "created" as the state on both
// sides.
TEST_F(ContainerUpgrade, AStoppedContainerIsRecreatedNotStartedAndItsBackupKept) {
  // Its volume is anonymous, made from a volume mount without a source.
  const std::string old_id = create(
      "twk-up-b", {{"Image", images_.v1}, {"HostConfig", {{"Mounts", {{{"Type", "volume"}, {"Target", "/cache"}}}}}}});
  const std::string volume = inspect(old_id)["Mounts"][0]["Name"];
  volumes.push_back(volume);
  auto answer = upgrade("twk-up-b", images_.v2, true, 2);
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  // The answer gives the backup's name, which is then checked against the progress message and
  // against the engine, where it must lead to the old id.
  const std::string backup = answer.value["backup_container_name"];
  EXPECT_TRUE(std::regex_match(backup, std::regex("twk-up-b-bak-[0-9]{14}"))) << backup;
  EXPECT_EQ(after_pull(2), (std::vector<std::string>{"BackingUp: Renaming to: " + backup,
                                                      "CreatingContainer: Creating new container",
                                                      "Done: Upgrade complete"}));
  EXPECT_EQ(inspect(backup)["Id"], old_id);
  EXPECT_EQ(state_of(backup), "created");
  auto now = inspect("twk-up-b");
  EXPECT_EQ(now["Id"], answer.value["new_container_id"]);
  EXPECT_EQ(now["State"]["Status"], "created");
  ASSERT_EQ(now["Mounts"].size(), 1u) << now["Mounts"];
  EXPECT_EQ(now["Mounts"][0]["Name"], volume) << "the new container has the old one's volume, not a fresh one";
  EXPECT_EQ(now["Mounts"][0]["Destination"], "/cache");
}

// By the time the start fails, the old container has been stopped and renamed and the new one
// exists. Rolling back means removing the new one, restoring the name and starting the old one
// again; the old id, the running state and the single name below check these in turn.
TEST_F(ContainerUpgrade, AStartThatFailsPutsTheOldContainerBack) {
  const std::string old_id = create_running("twk-up-c", {{"Image", images_.v1}});
  auto answer = upgrade("twk-up-c", images_.broken, false, 3);
  auto e = app_error(answer);
  EXPECT_EQ(e["type"], "DockerApiError");
  auto rest = after_pull(3);
  ASSERT_GE(rest.size(), 2u);
  EXPECT_EQ(rest[rest.size() - 2], "StartingContainer: Starting container");
  // The error text appears in both places: for an answer with message M, the channel ends with
  // "Error: Start failed: M. Rolling back...".
  EXPECT_EQ(rest.back(), "Error: Start failed: " + e["message"].get<std::string>() + ". Rolling back...");
  EXPECT_EQ(inspect("twk-up-c")["Id"], old_id);
  EXPECT_EQ(state_of("twk-up-c"), "running");
  EXPECT_EQ(names_with_prefix("twk-up-c"), std::vector<std::string>{"twk-up-c"}) << "the failed new one is gone";
}

TEST_F(ContainerUpgrade, ACreationThatFailsGivesTheOldContainerItsNameBack) {
  // The engine must see this directory under the same path, since it accepts the mount when the
  // old container is created.
  auto source = std::filesystem::temp_directory_path() / ("twk-up-mount-" + std::to_string(::getpid()));
  std::filesystem::create_directories(source);
  const std::string old_id = create(
      "twk-up-d", {{"Image", images_.v1},
                   {"HostConfig", {{"Mounts", {{{"Type", "bind"}, {"Source", source.string()}, {"Target", "/mnt"}}}}}}});
  // A bind mount given under "Mounts" needs an existing source; the engine does not create it as
  // it does for the older "Binds" form. The upgrade below keeps the image at `v1`, so the missing
  // directory is what makes the creation fail.
  std::filesystem::remove(source);  // the engine now refuses to create a container with this mount

  auto e = app_error(upgrade("twk-up-d", images_.v1, true, 4));
  EXPECT_EQ(e["type"], "DockerApiError");
  auto rest = after_pull(4);
  // The old container was not running, so no stop is reported: the three messages are the rename,
  // the creation and the failure.
  ASSERT_EQ(rest.size(), 3u) << ::testing::PrintToString(rest);
  EXPECT_TRUE(std::regex_match(rest[0], std::regex("BackingUp: Renaming to: twk-up-d-bak-[0-9]{14}")));
  EXPECT_EQ(rest[1], "CreatingContainer: Creating new container");
  EXPECT_EQ(rest[2], "Error: Create failed: " + e["message"].get<std::string>() + ". Rolling back...");
  EXPECT_EQ(inspect("twk-up-d")["Id"], old_id);
  EXPECT_EQ(names_with_prefix("twk-up-d"), std::vector<std::string>{"twk-up-d"});
}

// The anonymous volume of an AutoRemove container: the engine deletes it with the
// container unless another container uses it.
std::string only_volume(const Json& record) {
  EXPECT_EQ(record["Mounts"].size(), 1u) << record["Mounts"];
  // EXPECT reports a mismatch but does not leave the function, so the count is tested again before
  // the first mount is read.
  if (record["Mounts"].size() != 1) return "";
  EXPECT_EQ(record["Mounts"][0]["Destination"], "/data");
  return record["Mounts"][0]["Name"];
}

// Stopping such a container deletes it, so it cannot be set aside as a backup. The successor is
// created first, under another name, which also keeps the volume in use while the old container
// goes. It takes over the old name afterwards and is then started.
TEST_F(ContainerUpgrade, AnAutoRemoveContainerIsReplacedThroughATemporaryName) {
  const std::string old_id = create_running(
      "twk-up-e", {{"Image", images_.v1}, {"Volumes", {{"/data", Json::object()}}}, {"HostConfig", {{"AutoRemove", true}}}});
  const std::string volume = only_volume(inspect(old_id));
  volumes.push_back(volume);
  auto answer = upgrade("twk-up-e", images_.v2, true, 5);
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.value["backup_container_name"], nullptr) << "this way keeps no backup";
  EXPECT_EQ(after_pull(5), (std::vector<std::string>{"CreatingContainer: Creating new container (AutoRemove flow)",
                                                      "BackingUp: Stopping old container (AutoRemove will delete it)",
                                                      "StartingContainer: Starting container",
                                                      "Done: Upgrade complete"}));
  EXPECT_FALSE(exists(old_id));
  auto now = inspect("twk-up-e");
  EXPECT_EQ(now["Id"], answer.value["new_container_id"]);
  EXPECT_EQ(now["State"]["Status"], "running");
  EXPECT_EQ(now["HostConfig"]["AutoRemove"], true);
  EXPECT_EQ(only_volume(now), volume) << "the volume outlived the old container";
  EXPECT_EQ(names_with_prefix("twk-up-e"), std::vector<std::string>{"twk-up-e"});
}

// Here the old container no longer exists when the start fails, so it cannot be renamed back. A
// new one has to be created from what was known of it, which is why the checks compare image,
// settings and volume and not the id.
TEST_F(ContainerUpgrade, AnAutoRemoveContainerWhoseSuccessorFailsIsMadeAgain) {
  const std::string old_id = create_running(
      "twk-up-f", {{"Image", images_.v1}, {"Volumes", {{"/data", Json::object()}}}, {"HostConfig", {{"AutoRemove", true}}}});
  const std::string volume = only_volume(inspect(old_id));
  volumes.push_back(volume);
  auto e = app_error(upgrade("twk-up-f", images_.broken, false, 6));
  EXPECT_EQ(e["type"], "DockerApiError");
  auto rest = after_pull(6);
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.back(), "Error: Start failed: " + e["message"].get<std::string>() + ". Rolling back...");
  EXPECT_FALSE(exists(old_id)) << "the engine deleted the old one when it stopped";
  auto again = inspect("twk-up-f");
  EXPECT_EQ(again["State"]["Status"], "running");
  EXPECT_EQ(again["Image"], images_.v1_id) << "made from the image the old one ran";
  EXPECT_EQ(again["HostConfig"]["AutoRemove"], true);
  EXPECT_EQ(only_volume(again), volume) << "made again on the volume the old one had, with its data";
  EXPECT_EQ(names_with_prefix("twk-up-f"), std::vector<std::string>{"twk-up-f"});
}

// The engine removes an AutoRemove container when it exits, and one that has not run does not
// exit. The upgrade has to delete it itself to free the name, and with neither a stop nor a start
// just two messages remain.
TEST_F(ContainerUpgrade, AnAutoRemoveContainerThatNeverRanGivesUpItsName) {
  const std::string old_id = create("twk-up-j", {{"Image", images_.v1}, {"HostConfig", {{"AutoRemove", true}}}});
  auto answer = upgrade("twk-up-j", images_.v2, false, 13);
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(after_pull(13), (std::vector<std::string>{"CreatingContainer: Creating new container (AutoRemove flow)",
                                                       "Done: Upgrade complete"}));
  EXPECT_FALSE(exists(old_id));
  EXPECT_EQ(inspect("twk-up-j")["Id"], answer.value["new_container_id"]);
  EXPECT_EQ(state_of("twk-up-j"), "created");
  EXPECT_EQ(names_with_prefix("twk-up-j"), std::vector<std::string>{"twk-up-j"});
}

TEST_F(ContainerUpgrade, WithoutANewImageTheSameReferenceIsPulledAgain) {
  // The reference names no tag; the repository also holds tags that cannot
  // be pulled (blobless), so pulling every tag would fail.
  const std::string old_id = create_running("twk-up-k", {{"Image", images_.repo}});
  // Called directly because `newImage` must be absent, which the helper cannot express. The
  // container is also addressed by its id here, while the other upgrades use the name.
  auto answer = call("upgrade_container", {{"containerId", old_id}, {"enableBackup", false}, {"channel", channel(14)}}, 90s);
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(messages(14)[0]["message"], "Pulling image: " + images_.repo);
  auto now = inspect("twk-up-k");
  EXPECT_EQ(now["Id"], answer.value["new_container_id"]);
  EXPECT_EQ(now["Config"]["Image"], images_.repo);
  EXPECT_EQ(now["State"]["Status"], "running");
  EXPECT_FALSE(exists(old_id)) << "addressed by its Id, the old container went as well";
}

// A registry address that takes connections and never answers: a pull from it hangs.
class SilentListener {
 public:
  // The zeroed address has port 0, so the kernel picks a free port, and getsockname tells which
  // one. The kernel completes connections up to the backlog without any accept call, so a client
  // connects and then waits for an answer that does not come.
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(ContainerUpgrade, CancellingDuringThePullTouchesNoContainer) {
  const std::string old_id = create_running("twk-up-g", {{"Image", images_.v1}});
  SilentListener silent;
  const std::string hanging = "127.0.0.1:" + std::to_string(silent.port()) + "/stalled:1";
  // Polls up to 100 times with 50 ms between, about five seconds, and returns the number of
  // messages. Callers assert on the result, so a channel that stays silent fails the test instead
  // of hanging it.
  auto wait_messages = [&](std::uint32_t ch) {
    for (int i = 0; i < 100 && messages(ch).empty(); ++i) std::this_thread::sleep_for(50ms);
    return messages(ch).size();
  };

  // Returns at once with the id of the call, so the test can act while the pull hangs; the answer
  // is fetched later with `wait`.
  auto first = start("upgrade_container",
                     {{"containerId", "twk-up-g"}, {"newImage", hanging}, {"enableBackup", false}, {"channel", channel(7)}});
  ASSERT_GE(wait_messages(7), 1u);
  EXPECT_EQ(messages(7)[0]["message"], "Pulling image: " + hanging);

  // A second upgrade of the same container ends the first, which is still pulling.
  auto second = start("upgrade_container",
                      {{"containerId", "twk-up-g"}, {"newImage", hanging}, {"enableBackup", false}, {"channel", channel(8)}});
  EXPECT_EQ(app_error(wait(first, 10s)), (Json{{"type", "Other"}, {"message", "Upgrade cancelled"}}));
  EXPECT_EQ(messages(7).back(), (Json{{"step", "Error"}, {"message", "Upgrade cancelled"}, {"pull_progress", nullptr}}));
  ASSERT_GE(wait_messages(8), 1u);

  // The first, ending, leaves the second's registration alone: it keeps pulling.
  std::this_thread::sleep_for(500ms);
  for (const auto& a : page->answers()) EXPECT_NE(a.call_id, second) << "the second upgrade ended with the first";
  // Upgrades are cancelled by the container they were started for. If the first one had taken the
  // second's registration along when it ended, this call would find nothing and the wait below
  // would run out.
  auto cancel = call("cancel_upgrade_container", {{"containerId", "twk-up-g"}});
  EXPECT_TRUE(cancel.ok);
  EXPECT_EQ(app_error(wait(second, 10s)), (Json{{"type", "Other"}, {"message", "Upgrade cancelled"}}));
  EXPECT_EQ(messages(8).back()["message"], "Upgrade cancelled");

  EXPECT_EQ(inspect("twk-up-g")["Id"], old_id);
  EXPECT_EQ(state_of("twk-up-g"), "running");
  EXPECT_EQ(names_with_prefix("twk-up-g"), std::vector<std::string>{"twk-up-g"});
  // Cancelling without a running upgrade is a success, so a caller need not know whether the
  // upgrade has just ended.
  EXPECT_TRUE(call("cancel_upgrade_container", {{"containerId", "twk-up-g"}}).ok) << "nothing left to cancel";
}

TEST_F(ContainerUpgrade, AFailedPullStopsBeforeAnyContainerIsTouched) {
  const std::string old_id = create_running("twk-up-h", {{"Image", images_.v1}});

  // The engine reports the failure inside the progress stream.
  auto in_stream = app_error(upgrade("twk-up-h", images_.blobless, false, 9));
  EXPECT_EQ(in_stream["type"], "Other");
  EXPECT_NE(in_stream["message"].get<std::string>().find("unknown blob"), std::string::npos) << in_stream;
  // No "Rolling back..." follows the message, because the pull comes before the first change to a
  // container.
  EXPECT_EQ(after_pull(9), std::vector<std::string>{"Error: " + in_stream["message"].get<std::string>()});

  // The engine refuses the request itself.
  auto refused = app_error(upgrade("twk-up-h", images_.repo + ":missing", false, 10));
  EXPECT_EQ(refused["type"], "DockerApiError");
  EXPECT_TRUE(refused["message"].get<std::string>().starts_with("Docker responded with status code 404: ")) << refused;
  EXPECT_EQ(after_pull(10), std::vector<std::string>{"Error: " + refused["message"].get<std::string>()});

  EXPECT_EQ(inspect("twk-up-h")["Id"], old_id);
  EXPECT_EQ(state_of("twk-up-h"), "running");
  EXPECT_EQ(names_with_prefix("twk-up-h"), std::vector<std::string>{"twk-up-h"});
}

TEST_F(ContainerUpgrade, RegistryCredentialsTravelInTheirTransferForm) {
  if (images_.auth_v1.empty()) GTEST_SKIP() << "TARNOWICK_TEST_AUTH_REGISTRY is not set";
  const std::string old_id = create_running("twk-up-i", {{"Image", images_.v1}});

  auto anonymous = app_error(upgrade("twk-up-i", images_.auth_v1, false, 11));
  EXPECT_EQ(anonymous["type"], "DockerApiError") << anonymous;
  EXPECT_EQ(inspect("twk-up-i")["Id"], old_id) << "refused before anything was touched";

  // The password travels Base64-encoded under "credential". The server address carries a scheme
  // here, while the image reference, and so the "Config.Image" checked below, has none.
  Json login = {{"username", *engine_test::env("TARNOWICK_TEST_AUTH_REGISTRY_USER")},
                {"credential", util::base64_encode(*engine_test::env("TARNOWICK_TEST_AUTH_REGISTRY_PASSWORD"))},
                {"serveraddress", "http://" + *engine_test::env("TARNOWICK_TEST_AUTH_REGISTRY")}};
  auto answer = upgrade("twk-up-i", images_.auth_v1, false, 12, login);
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  auto now = inspect("twk-up-i");
  EXPECT_EQ(now["Id"], answer.value["new_container_id"]);
  EXPECT_EQ(now["Config"]["Image"], images_.auth_v1);
  EXPECT_EQ(now["State"]["Status"], "running");
  images.push_back(images_.auth_v1);
}

}  // namespace container_upgrade_cases
