// pull_image, push_image and test_registry_connection against the peers'
// dockerd and registries (the open one and the one with htpasswd logins):
// progress relayed, cancels before the first item and side by side, a page
// that went away, an error item in the middle of a pull, and refusals of the
// registry that must fail the call.
#include "container_engine_fixture.hpp"

#include "commands/image_transfer.hpp"
#include "commands/registry.hpp"
#include "state/close_channel.hpp"
#include "util/base64.hpp"
#include "util/http.hpp"
#include "util/json.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace image_transfer_cases {

using namespace container_test;
namespace fs = std::filesystem;

// A page whose window can go away in the middle of a call.
class LeavingPage : public RecordingPage {
 public:
  bool gone() const override { return gone_; }
  // Atomic, so a test can set it while command code reads it from another thread.
  std::atomic<bool> gone_{false};
};

// A registry address that takes connections and never answers them.
class SilentRegistry {
 public:
  // The port stays 0 in the zeroed address, so the kernel picks a free one and getsockname reads
  // it back. There is no accept: the kernel completes connections into the listen backlog by
  // itself, so a client connects, sends its request and then waits.
  SilentRegistry() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    ::listen(fd_, 64);
    address_ = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  }
  // Connections are taken only while this object lives, so a test must keep it until its pulls
  // have ended.
  ~SilentRegistry() { ::close(fd_); }
  const std::string& address() const { return address_; }

 private:
  int fd_ = -1;
  std::string address_;
};

// The credential is the password in base64, and the address gets the https scheme whatever the
// registry really speaks.
Json login(const std::string& user, const std::string& password, const std::string& address) {
  return {{"username", user}, {"credential", util::base64_encode(password)}, {"serveraddress", "https://" + address}};
}

class ImageTransfer : public EngineFixture {
 protected:
  void SetUp() override {
    // Set before the base SetUp, so that any use of the page there already sees the one a test can
    // mark as gone.
    page = leaving;
    EngineFixture::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be checked here
    // before going on.
    if (IsSkipped()) return;
    auto open = engine_test::env("TARNOWICK_TEST_REGISTRY");
    auto auth = engine_test::env("TARNOWICK_TEST_AUTH_REGISTRY");
    if (!open || !auth) GTEST_SKIP() << "start the peers with the registries";
    registry = *open;
    auth_registry = *auth;
    user = engine_test::env("TARNOWICK_TEST_AUTH_REGISTRY_USER").value_or("");
    password = engine_test::env("TARNOWICK_TEST_AUTH_REGISTRY_PASSWORD").value_or("");
    commands::register_image_transfer_commands(table);
    commands::register_registry_commands(table);
    // The pid and the test's name keep repositories apart between runs and between tests, since
    // the registries outlive a test.
    name = "twk-xfer-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Docker allows no capitals in repository names, and the test names have them. The cast to
    // unsigned char is needed because tolower is undefined for negative values.
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }

  // The repository `name` in `on`, tagged locally from the test image (removed at the end).
  std::string tagged(const std::string& on, const std::string& tag_name = "v1") {
    std::string image = on + "/" + name + ":" + tag_name;
    tag(engine_test::test_image(), image);
    images.push_back(image);
    return image;
  }
  // The tag is JSON rather than a string, so a case can pass a name, an empty string or null.
  RecordingPage::Answer push_call(const std::string& image, Json tag_value, Json credentials, std::uint32_t callback) {
    return call("push_image", {{"image", image}, {"tag", tag_value}, {"credentials", credentials},
                               {"channel", channel(callback)}}, 120s);
  }
  // Returns the id of the call without waiting for its answer, so that a test can cancel the pull
  // or run a second one beside it. The answer is collected with wait.
  std::uint64_t pull_start(const std::string& image, const std::string& task, std::uint32_t callback,
                           Json credentials = nullptr) {
    return start("pull_image", {{"image", image}, {"credentials", credentials}, {"taskId", task},
                                {"channel", channel(callback)}});
  }
  bool registered(const std::string& task) {
    // The coroutine takes the app and the task by value, so its frame owns them for as long as it
    // is suspended. The map stays locked until the lookup is done.
    auto look = [](std::shared_ptr<state::AppState> app, std::string task) -> boost::asio::awaitable<bool> {
      auto map = co_await state::channel_map(*app, state::ChannelKind::PullImage).lock();
      co_return map->contains(task);
    };
    return run(look(app, task));
  }
  bool has_image(const std::string& ref) {
    return run(client->send({.path = engine::path({"images", ref, "json"})})).status == 200;
  }
  // Removing by reference drops the tag. The layers go only when nothing else uses them, so a
  // tagged copy of the test image leaves the test image itself in place.
  void remove_image(const std::string& ref) {
    run(client->send({.method = engine::Method::delete_, .path = engine::path({"images", ref}),
                      .query = {{"force", "true"}}}));
  }

  // The same object as page, kept under its own type so that tests can reach gone_.
  std::shared_ptr<LeavingPage> leaving = std::make_shared<LeavingPage>();
  std::string registry, auth_registry, user, password, name;
};

TEST_F(ImageTransfer, PushRelaysItsProgressAndThePullBringsTheImageBack) {
  const std::string image = tagged(registry);
  // The registry address can hold a colon before its port, so the cut is made at the last one:
  // host:port/name:v1 becomes host:port/name.
  const std::string repo = image.substr(0, image.rfind(':'));
  auto pushed = push_call(repo, "v1", nullptr, 1);
  ASSERT_TRUE(pushed.ok) << pushed.value.dump();
  EXPECT_EQ(pushed.value, Json(nullptr));
  auto lines = messages(1);
  ASSERT_FALSE(lines.empty());
  for (const auto& m : lines) {
    // Reads the first, second and last key, so the order of the fields is checked as well as their
    // names.
    ASSERT_EQ(util::dump_json(Json::array({m.begin().key(), std::next(m.begin()).key(), std::prev(m.end()).key()})),
              R"(["status","progress","error"])");
    EXPECT_TRUE(m["error"].is_null()) << m.dump();
  }

  // The tag must be gone locally, otherwise has_image below would succeed without the pull.
  remove_image(image);
  auto pulled = call("pull_image", {{"image", repo}, {"options", {{"tag", "v1"}}}, {"taskId", "pull-1"},
                                    {"channel", channel(2)}}, 120s);
  ASSERT_TRUE(pulled.ok) << pulled.value.dump();
  EXPECT_EQ(pulled.value, (Json{{"cancelled", false}}));
  EXPECT_TRUE(has_image(image));
  auto progress = messages(2);
  ASSERT_FALSE(progress.empty());
  for (const auto& m : progress) {
    EXPECT_EQ(m.size(), 5u) << m.dump();
    EXPECT_TRUE(m.contains("progress_detail"));
    EXPECT_TRUE(m["error"].is_null());
  }
  // The handle is gone with the pull: cancelling it now changes nothing and succeeds.
  EXPECT_TRUE(call("cancel_pull_image", {{"taskId", "pull-1"}}).ok);
}

TEST_F(ImageTransfer, PushesWithAndWithoutTagAndLogin) {
  const std::string one = tagged(auth_registry, "one");
  const std::string two = tagged(auth_registry, "two");
  // Both tags share one repository, so a push that names no tag has two to send.
  const std::string repo = one.substr(0, one.rfind(':'));
  struct Case {
    const char* what;
    Json tag;
    Json credentials;
    bool ok;
  };
  // The tag "two" is named only in the anonymous case, which must be refused. It can reach the
  // registry only through the pushes with a null or empty tag, and the pull at the end relies on
  // that.
  const std::vector<Case> cases = {
      {"a tag with the stored login", "one", login(user, password, auth_registry), true},
      {"every tag (none named)", nullptr, login(user, password, auth_registry), true},
      {"an empty tag", "", login(user, password, auth_registry), true},
      {"a wrong password", "one", login(user, "wrong", auth_registry), false},
      {"anonymous", "two", nullptr, false},
  };
  std::uint32_t callback = 10;
  for (const auto& c : cases) {
    ++callback;
    auto answer = push_call(repo, c.tag, c.credentials, callback);
    EXPECT_EQ(answer.ok, c.ok) << c.what << ": " << answer.value.dump();
    if (c.ok) continue;
    // The registry's refusal fails the call, and its text reached the page first.
    EXPECT_EQ(answer.value, (Json{{"type", "DockerApiError"}, {"message", "Docker stream error"}})) << c.what;
    // The answer carries only a fixed message. What the registry said is in the error field of an
    // item on the channel, and one such item is enough.
    bool relayed = false;
    for (const auto& m : messages(callback)) relayed = relayed || m["error"].is_string();
    EXPECT_TRUE(relayed) << c.what;
  }
  // The untagged push sent both tags.
  auto pulled = call("pull_image", {{"image", two}, {"credentials", login(user, password, auth_registry)},
                                    {"taskId", "t"}, {"channel", channel(30)}}, 120s);
  // The image is still present locally, but a pull asks the registry for the tag, so success shows
  // that the registry has it.
  EXPECT_TRUE(pulled.ok) << pulled.value.dump();
}

TEST_F(ImageTransfer, PushOfAnImageTheEngineLacksFails) {
  // This name was not tagged in the engine, so the push has nothing to send. Only the type is
  // compared, because the message is not fixed here.
  auto answer = push_call(registry + "/" + name + "-missing", "v1", nullptr, 1);
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.value["type"], "DockerApiError");
}

TEST_F(ImageTransfer, ACancelBeforeTheFirstItemEndsOnlyItsOwnPull) {
  SilentRegistry silent;
  const std::string image = silent.address() + "/app:v1";
  auto first = pull_start(image, "first", 1);
  auto second = pull_start(image, "second", 2);
  // Waits up to 5 seconds for both handles. Cancelling a task that has no handle succeeds and
  // changes nothing, so a cancel sent too early would leave the pull running.
  for (int i = 0; i < 100 && !(registered("first") && registered("second")); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(registered("first") && registered("second"));
  RecordingPage::Answer cancelled{};
  auto stop = call("cancel_pull_image", {{"taskId", "first"}});
  ASSERT_TRUE(stop.ok) << stop.value.dump();
  // The registry does not answer, so only the cancel can end this pull within the limit.
  cancelled = wait(first, 10s);
  ASSERT_TRUE(cancelled.ok) << cancelled.value.dump();
  EXPECT_EQ(cancelled.value, (Json{{"cancelled", true}}));
  EXPECT_TRUE(messages(1).empty());
  // The other one still waits on the engine.
  EXPECT_FALSE(page->wait_answer(second).has_value());
  // Ends the second pull as well, which shows that it was still running and leaves none waiting on
  // the silent registry.
  ASSERT_TRUE(call("cancel_pull_image", {{"taskId", "second"}}).ok);
  EXPECT_EQ(wait(second, 10s).value, (Json{{"cancelled", true}}));
}

TEST_F(ImageTransfer, APageThatWentAwayEndsThePullAsCancelled) {
  const std::string image = tagged(registry);
  // The push and the removal make the pull a real one that would have progress to send.
  push(image);
  remove_image(image);
  // Set before the pull starts, so the first item already finds the page gone and the outcome does
  // not depend on timing.
  leaving->gone_ = true;
  auto answer = wait(pull_start(image, "gone", 1), 60s);
  // A page that left is no error: the call succeeds and reports the pull as cancelled.
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.value, (Json{{"cancelled", true}}));
  EXPECT_TRUE(messages(1).empty());
}

TEST_F(ImageTransfer, AnErrorItemInThePullFailsItAfterTheItemsBefore) {
  // An image with a layer of its own, so the engine must fetch that layer from the registry.
  const std::string image = registry + "/" + name + ":v1";
  // The marker holds the name with the pid in it, so the layer differs from those of earlier runs
  // and the engine cannot already have it.
  commit_variant({"sh", "-c", "echo " + name + " > /marker"}, image, name + "-build");
  images.push_back(image);
  push(image);
  remove_image(image);
  // Spoil the layer blob in the registry's storage: the engine's digest check fails at once
  // (a missing blob would be retried for most of a minute).
  util::HttpRequest manifest_request{
      .method = "GET",
      .url = "http://" + registry + "/v2/" + name + "/manifests/v1",
      .headers = {{"Accept", "application/vnd.docker.distribution.manifest.v2+json"}}};
  auto manifest = util::parse_json(util::http_send(manifest_request).body);
  // A manifest lists its layers from the base up, so the last one is the layer committed above.
  const std::string digest = manifest["layers"].back()["digest"];
  const fs::path blobs = fs::path(engine_test::env("TARNOWICK_PEERS_DIR").value()) / "registry/data/docker/registry/v2/blobs/sha256";
  // Skips the 7 characters of "sha256:".
  const std::string hex = digest.substr(7);
  // The registry stores a blob under the first two digits of its hash: abcd... lies in
  // ab/abcd.../data.
  const fs::path blob = blobs / hex.substr(0, 2) / hex / "data";
  ASSERT_TRUE(fs::exists(blob)) << digest;
  // The file stays where it is and only its content changes, so the registry still finds the blob.
  // The temporary stream is closed at the end of this statement, before the pull starts.
  std::ofstream(blob, std::ios::binary | std::ios::trunc) << "not the layer that was pushed";

  auto answer = wait(pull_start(image, "broken", 1), 120s);
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, (Json{{"type", "DockerApiError"}, {"message", "Docker stream error"}}));
  EXPECT_FALSE(messages(1).empty());
  // The items before the failure are relayed, but the failing one is not: it shows only in the
  // answer. A refused push differs, as its error text does reach the channel.
  for (const auto& m : messages(1)) EXPECT_TRUE(m["error"].is_null()) << m.dump();
}

TEST_F(ImageTransfer, ConnectionTestsTellAcceptedLoginsFromRefusedOnes) {
  struct Case {
    std::string url;
    std::string username;
    std::string credential;
    std::string type;
    bool success;
    std::string message_start;
  };
  // The credential is given in base64 and in clear text, and both must work. The open registry is
  // tested with an empty login, which counts as success.
  const std::vector<Case> cases = {
      {"https://" + auth_registry + "/", user, util::base64_encode(password), "custom", true, "Authentication successful"},
      {"http://" + auth_registry, user, password, "custom", true, "Authentication successful"},  // clear text works too
      {auth_registry, user, util::base64_encode("wrong"), "custom", false, "Authentication failed: invalid credentials"},
      {"https://" + registry, "", "", "custom", true, "Authentication successful"},
      {"", "", "", "custom", false, "Connection failed: "},
      // A stored address trimmed as a typed one is: the login is still checked, and a wrong one refused.
      {auth_registry + "\n", user, util::base64_encode("wrong"), "custom", false, "Authentication failed: invalid credentials"},
      {" https://" + auth_registry + "/\r\n", user, util::base64_encode(password), "custom", true, "Authentication successful"},
      // What is no registry address never counts as a login, whatever the engine answers for it.
      {auth_registry + "/\nx", user, "wrong", "custom", false, "Connection failed: "},
      {"https://" + auth_registry + " x", user, "wrong", "custom", false, "Connection failed: "},
      {"127.0.0.1:1", user, "wrong", "custom", false, "Connection failed: "},  // a closed port
      {"no-such-host.invalid", user, "wrong", "custom", false, "Connection failed: "},
  };
  for (const auto& c : cases) {
    auto answer = call("test_registry_connection", {{"url", c.url}, {"username", c.username},
                                                     {"credential", c.credential}, {"registryType", c.type}}, 60s);
    // The call itself succeeds even when the login is refused or no connection is made; the
    // verdict is in success and message. Only the start of the message is compared, since the rest
    // can vary with the cause.
    ASSERT_TRUE(answer.ok) << c.url << ": " << answer.value.dump();
    EXPECT_EQ(answer.value["success"], c.success) << c.url << ": " << answer.value.dump();
    EXPECT_TRUE(answer.value["message"].get<std::string>().starts_with(c.message_start)) << answer.value.dump();
  }
}

}  // namespace image_transfer_cases
