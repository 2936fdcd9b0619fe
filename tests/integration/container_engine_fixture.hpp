#pragma once
// The container command table against the private dockerd of the test
// peers. Every container a test makes carries the label below and is removed
// (forced, with its anonymous volumes) when the test ends, as is every image,
// volume and network it names for removal.
#include "../peers/engine_test_support.hpp"
#include "../unit/container_command_fixture.hpp"

#include "engine/api/images.hpp"
#include "engine/client.hpp"
#include "engine/target.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace container_test {

using engine_test::run;
using namespace std::chrono_literals;

inline constexpr const char* kTestLabel = "tarnowick.test.containers";

class EngineFixture : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    auto sock = engine_test::env("TARNOWICK_TEST_DOCKER_SOCK");
    if (!sock) GTEST_SKIP() << "TARNOWICK_TEST_DOCKER_SOCK is not set: start the peers (scripts/peers/start) and source DIR/env";
    socket = *sock;
    use_engine(socket);
    client = engine::Client::open(socket);
  }

  void TearDown() override {
    if (!client) return;
    for (const auto& c : labelled()) {
      try {
        run(client->send({.method = engine::Method::delete_,
                          .path = engine::path({"containers", c["Id"].get<std::string>()}),
                          .query = {{"force", "true"}, {"v", "true"}}}));
      } catch (...) {
      }
    }
    for (const auto& image : images)
      try {
        run(client->send({.method = engine::Method::delete_, .path = engine::path({"images", image}),
                          .query = {{"force", "true"}}}));
      } catch (...) {
      }
    for (const auto& volume : volumes)
      try {
        run(client->send({.method = engine::Method::delete_, .path = engine::path({"volumes", volume})}));
      } catch (...) {
      }
    for (const auto& network : networks)
      try {
        run(client->send({.method = engine::Method::delete_, .path = engine::path({"networks", network})}));
      } catch (...) {
      }
  }

  // A container of the test image running `sleep 3600` unless the config
  // says otherwise; SIGKILL stops it at once. Created, not started.
  std::string create(const std::string& name, Json config = Json::object()) {
    if (!config.contains("Image")) config["Image"] = engine_test::test_image();
    if (!config.contains("Cmd")) config["Cmd"] = {"sleep", "3600"};
    if (!config.contains("StopSignal")) config["StopSignal"] = "SIGKILL";
    config["Labels"][kTestLabel] = test_name();
    return run(client->json({.method = engine::Method::post, .path = "/containers/create",
                             .query = {{"name", name}}, .body = config}))["Id"]
        .get<std::string>();
  }
  std::string create_running(const std::string& name, Json config = Json::object()) {
    auto id = create(name, std::move(config));
    run(client->json({.method = engine::Method::post, .path = engine::path({"containers", id, "start"})}));
    return id;
  }

  Json inspect(const std::string& ref) {
    return run(client->json({.path = engine::path({"containers", ref, "json"})}));
  }
  bool exists(const std::string& ref) {
    return run(client->send({.path = engine::path({"containers", ref, "json"})})).status == 200;
  }
  std::string state_of(const std::string& ref) { return inspect(ref)["State"]["Status"].get<std::string>(); }

  std::string image_id(const std::string& ref) {
    return run(client->json({.path = engine::path({"images", ref, "json"})}))["Id"];
  }
  // "repo:tag" pushed to its registry; every progress item must be free of errors.
  void push(const std::string& image, const engine::DockerCredentials& auth = {}) {
    auto at = image.rfind(':');
    auto lines = run(client->json_lines({.method = engine::Method::post,
                                         .path = engine::path({"images", image.substr(0, at), "push"}),
                                         .query = {{"tag", image.substr(at + 1)}},
                                         .headers = engine::api::registry_auth_headers(auth)}));
    while (auto item = run(lines.next()))
      ASSERT_FALSE(item->contains("error")) << image << ": " << item->dump();
  }
  void tag(const std::string& source, const std::string& image) {
    auto at = image.rfind(':');
    run(client->json({.method = engine::Method::post, .path = engine::path({"images", source, "tag"}),
                      .query = {{"repo", image.substr(0, at)}, {"tag", image.substr(at + 1)}}}));
  }
  // The test image with the changes `cmd` makes, committed as "repo:tag" `image`
  // (through a container named `name`, removed again).
  void commit_variant(const std::vector<std::string>& cmd, const std::string& image, const std::string& name) {
    auto id = create(name, {{"Cmd", cmd}});
    run(client->json({.method = engine::Method::post, .path = engine::path({"containers", id, "start"})}));
    run(client->json({.method = engine::Method::post, .path = engine::path({"containers", id, "wait"})}));
    auto at = image.rfind(':');
    run(client->json({.method = engine::Method::post, .path = "/commit",
                      .query = {{"container", id}, {"repo", image.substr(0, at)}, {"tag", image.substr(at + 1)}},
                      .body = Json::object()}));
    run(client->send({.method = engine::Method::delete_, .path = engine::path({"containers", id}),
                      .query = {{"force", "true"}}}));
  }

  // Every container this test made, stopped ones too.
  Json labelled() {
    return run(client->json({.path = "/containers/json", .query = {{"all", "true"}, {"filters", own_filter().dump()}}}));
  }
  // The label filter that selects this test's containers.
  static Json own_filter() { return Json{{"label", Json::array({std::string(kTestLabel) + "=" + test_name()})}}; }
  static std::string test_name() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
  }

  std::string socket;
  std::shared_ptr<engine::Client> client;
  std::vector<std::string> images;    // removed at the end
  std::vector<std::string> volumes;   // removed at the end
  std::vector<std::string> networks;  // removed at the end
};

// The answer's AppError record, or a failure when the call succeeded.
inline Json app_error(const RecordingPage::Answer& a) {
  EXPECT_FALSE(a.ok) << a.value.dump();
  EXPECT_TRUE(a.value.is_object()) << a.value.dump();
  return a.value;
}

}  // namespace container_test
