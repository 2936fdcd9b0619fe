// check_image_upgrade against the peers' registries: equal and different
// digests, a tag the registry lacks, a registry that wants a login, images
// without a repository digest, and the answer cache with its clearing.
#include "container_engine_fixture.hpp"

#include "commands/image_upgrade.hpp"
#include "registry/public_registry.hpp"
#include "util/json.hpp"
#include "util/base64.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace image_upgrade_check_cases {

using namespace container_test;

class ImageUpgradeCheck : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    if (IsSkipped()) return;
    auto reg = engine_test::env("TARNOWICK_TEST_REGISTRY");
    if (!reg) GTEST_SKIP() << "TARNOWICK_TEST_REGISTRY is not set: start the peers with the registry";
    registry = *reg;
    commands::register_image_upgrade_commands(table);
    // One repository per test: the registry is shared by every test of the run.
    repo = registry + "/twk-check-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (auto& c : repo) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    images.push_back(repo + ":v1");
    tag(engine_test::test_image(), repo + ":v1");
    push(repo + ":v1");
    base_id = image_id(engine_test::test_image());
  }

  RecordingPage::Answer check(const std::string& name, const std::string& id, Json credentials = nullptr) {
    return call("check_image_upgrade", {{"imageName", name}, {"imageId", id}, {"credentials", credentials}}, 60s);
  }

  // A different image pushed under `image`; its id.
  std::string push_newer(const std::string& image) {
    commit_variant({"sh", "-c", "echo " + image + " > /version"}, image, "twk-check-build-" + std::to_string(::getpid()));
    images.push_back(image);
    push(image);
    return image_id(image);
  }

  std::string registry, repo, base_id;
};

TEST_F(ImageUpgradeCheck, EqualDigestIsUpToDateAndANewerPushIsUpgradable) {
  auto same = check(repo + ":v1", base_id);
  ASSERT_TRUE(same.ok) << same.value.dump();
  EXPECT_EQ(same.value["upgradable"], false);
  const std::string remote = same.value["remote_digest"];
  EXPECT_TRUE(remote.starts_with("sha256:")) << remote;
  // The image's first repository digest; other tests push the same image to their own
  // repositories, so the repository in front may be theirs, the digest is the same.
  ASSERT_TRUE(same.value["local_digest"].is_string());
  EXPECT_TRUE(same.value["local_digest"].get<std::string>().ends_with("@" + remote)) << same.value.dump();
  // Members in the record's order.
  std::vector<std::string> keys;
  for (auto it = same.value.begin(); it != same.value.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"upgradable", "remote_digest", "local_digest"}));

  // The tag now names another image; the local one still carries the old digest.
  push_newer(repo + ":v1");
  ASSERT_TRUE(call("clear_digest_cache").ok);
  auto newer = check(repo + ":v1", base_id);
  ASSERT_TRUE(newer.ok) << newer.value.dump();
  EXPECT_EQ(newer.value["upgradable"], true);
  EXPECT_NE(newer.value["remote_digest"], remote);
  ASSERT_TRUE(newer.value["local_digest"].is_string());
  EXPECT_TRUE(newer.value["local_digest"].get<std::string>().ends_with("@" + remote)) << newer.value.dump();
}

TEST_F(ImageUpgradeCheck, AnImageWithoutRepositoryDigestIsAlwaysUpgradable) {
  // Committed here and never pushed: no repository digest.
  images.push_back(repo + ":local");
  commit_variant({"true"}, repo + ":local", "twk-check-local-" + std::to_string(::getpid()));
  auto answer = check(repo + ":v1", image_id(repo + ":local"));
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.value["upgradable"], true);
  EXPECT_TRUE(answer.value["local_digest"].is_null());
}

TEST_F(ImageUpgradeCheck, FailuresNameTheirCause) {
  auto missing = check(repo + ":nope", base_id);
  EXPECT_EQ(app_error(missing), (Json{{"type", "RegistryError"}, {"message", "Registry returned 404 Not Found: "}}));

  auto unknown_image = check(repo + ":v1", "sha256:" + std::string(64, '0'));
  EXPECT_EQ(app_error(unknown_image)["type"], "DockerApiError");

  // Nothing answers there: a transport failure of the HTTP client.
  auto unreachable = check("127.0.0.1:9/app:v1", base_id);
  EXPECT_EQ(app_error(unreachable)["type"], "HttpRequestError");

  auto bad_credentials = call("check_image_upgrade", {{"imageName", "a"}, {"imageId", "b"}, {"credentials", 5}});
  EXPECT_FALSE(bad_credentials.ok);
  EXPECT_TRUE(bad_credentials.value.is_string()) << bad_credentials.value.dump();
}

TEST_F(ImageUpgradeCheck, ARegistryThatWantsALoginAnswersOnlyWithIt) {
  auto auth = engine_test::env("TARNOWICK_TEST_AUTH_REGISTRY");
  if (!auth) GTEST_SKIP() << "no registry with a login";
  const std::string user = engine_test::env("TARNOWICK_TEST_AUTH_REGISTRY_USER").value_or("");
  const std::string password = engine_test::env("TARNOWICK_TEST_AUTH_REGISTRY_PASSWORD").value_or("");
  const std::string image = *auth + "/twk-check-" + std::to_string(::getpid()) + ":v1";
  images.push_back(image);
  tag(engine_test::test_image(), image);
  engine::DockerCredentials login;
  login.username = user;
  login.password = password;
  login.serveraddress = *auth;
  push(image, login);
  const std::string id = image_id(image);

  EXPECT_EQ(app_error(check(image, id)),
            (Json{{"type", "RegistryError"}, {"message", "Registry returned 401 Unauthorized: "}}));
  EXPECT_EQ(app_error(check(image, id, {{"username", user}, {"credential", "wrong"}, {"serveraddress", ""}}))["message"],
            "Registry returned 401 Unauthorized: ");
  // The transfer form, as the front end sends it.
  auto ok = check(image, id, {{"username", user}, {"credential", util::base64_encode(password)}, {"serveraddress", "x"}});
  ASSERT_TRUE(ok.ok) << ok.value.dump();
  EXPECT_EQ(ok.value["upgradable"], false);
}

TEST_F(ImageUpgradeCheck, AnswersAreCachedForAnHourUntilCleared) {
  auto first = check(repo + ":v1", base_id);
  ASSERT_TRUE(first.ok) << first.value.dump();
  const std::string old_remote = first.value["remote_digest"];
  push_newer(repo + ":v1");

  // Within the hour the registry is not asked: the old answer, without a local digest.
  auto cached = check(repo + ":v1", base_id);
  ASSERT_TRUE(cached.ok);
  EXPECT_EQ(cached.value, (Json{{"upgradable", false}, {"remote_digest", old_remote}, {"local_digest", nullptr}}));

  // An entry exactly an hour old is asked again.
  auto age = [&](std::chrono::seconds by) {
    engine_test::run([](std::shared_ptr<state::AppState> s, std::chrono::seconds by) -> boost::asio::awaitable<void> {
      auto cache = co_await s->digest_cache->lock();
      for (auto& [key, entry] : *cache) entry.fetched_at -= by;
    }(app, by));
  };
  age(3600s);
  auto again = check(repo + ":v1", base_id);
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.value["upgradable"], true);
  const std::string new_remote = again.value["remote_digest"];
  EXPECT_NE(new_remote, old_remote);

  // Cleared: asked again, with the local digest.
  push_newer(repo + ":v1");
  EXPECT_EQ(check(repo + ":v1", base_id).value["remote_digest"], new_remote) << "still cached";
  ASSERT_TRUE(call("clear_digest_cache").ok);
  auto fresh = check(repo + ":v1", base_id);
  ASSERT_TRUE(fresh.ok);
  EXPECT_NE(fresh.value["remote_digest"], new_remote);
  EXPECT_TRUE(fresh.value["local_digest"].is_string());
}

TEST_F(ImageUpgradeCheck, EachConnectionHasItsOwnAnswers) {
  ASSERT_TRUE(check(repo + ":v1", base_id).ok);
  push_newer(repo + ":v1");
  // The same engine under another connection key (another spelling of its socket path).
  const std::filesystem::path path(socket);
  use_engine((path.parent_path() / "." / path.filename()).string());
  auto other = check(repo + ":v1", base_id);
  ASSERT_TRUE(other.ok) << other.value.dump();
  EXPECT_EQ(other.value["upgradable"], true);
  EXPECT_TRUE(other.value["local_digest"].is_string()) << "asked the registry, not the other connection's entry";
}

}  // namespace image_upgrade_check_cases

namespace image_upgrade_check_cases {

using namespace container_test;

// The public registry stood in for by the peers: a registry with TLS that wants
// Bearer tokens, and a token service that hands them out (pull to anyone, push
// to its user). Names without a registry host go there.
class PublicRegistryUpgradeCheck : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    if (IsSkipped()) return;
    auto host = engine_test::env("TARNOWICK_TEST_TOKEN_REGISTRY");
    if (!host) GTEST_SKIP() << "start the peers with the hub stand-ins";
    built = registry::public_registry();
    registry::PublicRegistry stand_in = built;
    stand_in.api_host = *host;
    stand_in.token_url = engine_test::env("TARNOWICK_TEST_TOKEN_URL").value();
    stand_in.token_service = engine_test::env("TARNOWICK_TEST_TOKEN_SERVICE").value();
    stand_in.ca_file = engine_test::env("TARNOWICK_TEST_CA").value();
    registry::set_public_registry(stand_in);
    user = engine_test::env("TARNOWICK_TEST_TOKEN_USER").value();
    password = engine_test::env("TARNOWICK_TEST_TOKEN_PASSWORD").value();
    token_requests = engine_test::env("TARNOWICK_TEST_TOKEN_REQUESTS").value();
    commands::register_image_upgrade_commands(table);
    name = "twk-public-" + std::to_string(::getpid()) + ":v1";
    pushed = *host + "/library/" + name;
    images.push_back(pushed);
    tag(engine_test::test_image(), pushed);
    push(pushed, login());
  }
  void TearDown() override {
    registry::set_public_registry(built);
    EngineFixture::TearDown();
  }
  engine::DockerCredentials login() const {
    engine::DockerCredentials c;
    c.username = user;
    c.password = password;
    c.serveraddress = "https://" + registry::public_registry().api_host;
    return c;
  }
  Json credentials(const std::string& secret) const {
    return {{"username", user}, {"credential", util::base64_encode(secret)}, {"serveraddress", "https://index.example/v1/"}};
  }
  RecordingPage::Answer check(const std::string& image, const std::string& id, Json creds = nullptr) {
    EXPECT_TRUE(call("clear_digest_cache").ok);
    return call("check_image_upgrade", {{"imageName", image}, {"imageId", id}, {"credentials", creds}}, 60s);
  }
  // The user of the token service's last request ("" for none).
  std::string last_token_user() {
    std::ifstream in(token_requests);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    auto record = util::parse_json(last);
    return record["user"].is_string() ? record["user"].get<std::string>() : "";
  }

  registry::PublicRegistry built;
  std::string user, password, token_requests, name, pushed;
};

TEST_F(PublicRegistryUpgradeCheck, AnonymousAndLoggedInChecksSeeANewerPush) {
  const std::string id = image_id(pushed);
  auto anonymous = check(name, id);
  ASSERT_TRUE(anonymous.ok) << anonymous.value.dump();
  EXPECT_EQ(anonymous.value["upgradable"], false) << anonymous.value.dump();
  EXPECT_EQ(last_token_user(), "");

  auto logged_in = check(name, id, credentials(password));
  ASSERT_TRUE(logged_in.ok) << logged_in.value.dump();
  EXPECT_EQ(logged_in.value["upgradable"], false);
  // The login went to the token service, which knew it.
  EXPECT_EQ(last_token_user(), user);

  commit_variant({"sh", "-c", "echo newer > /version"}, pushed, "twk-public-build-" + std::to_string(::getpid()));
  push(pushed, login());
  auto newer = check(name, id, credentials(password));
  ASSERT_TRUE(newer.ok) << newer.value.dump();
  EXPECT_EQ(newer.value["upgradable"], true) << newer.value.dump();
}

TEST_F(PublicRegistryUpgradeCheck, TokenRefusalsAndUnreadableTokensNameTheirCause) {
  const std::string id = image_id(pushed);
  auto refused = check(name, id, credentials("wrong"));
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.value["type"], "RegistryError");
  EXPECT_TRUE(refused.value["message"].get<std::string>().starts_with("Token request failed with 401 Unauthorized: "))
      << refused.value.dump();

  auto unreadable = check("bad-token-json/app:v1", id);
  ASSERT_FALSE(unreadable.ok);
  EXPECT_EQ(unreadable.value["type"], "HttpRequestError") << unreadable.value.dump();
}

}  // namespace image_upgrade_check_cases
