/*
 * Gives each test its own command table, app state, recording page and engine client, all built
 * around the socket of the engine the test is run for. A command takes one path: start() sends it
 * through the table under a new id, and wait() polls the page until the answer with that id
 * appears. The helpers run_container() and sh() go round the table and talk to the engine through
 * the fixture's own client, so a test can set up or disturb a container independently of the
 * commands it checks. SetUp must have finished before any helper is used, since it fills the table
 * and opens the client.
 */
#pragma once
// The log, terminal and file commands against a real engine: the private
// dockerd or Podman's service of the test peers (each test runs on both).
// Containers a test makes are removed when it ends.
#include "../peers/engine_test_support.hpp"
#include "../unit/command_call.hpp"

#include "commands/file_transfers.hpp"
#include "commands/files.hpp"
#include "dispatch/command_table.hpp"
#include "engine/api/exec.hpp"
#include "engine/client.hpp"
#include "engine/target.hpp"
#include "state/app_state.hpp"
#include "state/client_registry.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace io_test {

using Json = dispatch::Json;
using testing_support::RecordingPage;
using namespace std::chrono_literals;

struct Engine {
  const char* name;
  const char* socket_env;
};
inline const Engine kEngines[] = {{"dockerd", "TARNOWICK_TEST_DOCKER_SOCK"}, {"podman", "TARNOWICK_TEST_PODMAN_SOCK"}};
inline std::string engine_name(const ::testing::TestParamInfo<Engine>& info) { return info.param.name; }

inline std::string gnu_image() { return engine_test::env("TARNOWICK_TEST_GNU_IMAGE").value_or("tarnowick-test-gnu:latest"); }

class IoFixture : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    auto sock = engine_test::env(GetParam().socket_env);
    // The skip returns from SetUp at once, so client stays null. TearDown still runs, but with no
    // container recorded it never touches the client.
    if (!sock) GTEST_SKIP() << GetParam().socket_env << " is not set: start the peers (scripts/peers/start) and source DIR/env";
    socket = *sock;
    table.set_state(app);
    commands::register_files_commands(table);
    commands::register_file_transfer_commands(table);
    // Virtual dispatch reaches the derived class here because SetUp runs after construction; from
    // the constructor it would not.
    register_more(table);
    auto done = boost::asio::co_spawn(runtime::io(), state::set_current_client(*app, state::LocalClient{"LOCALHOST", socket}),
                                      boost::asio::use_future);
    // Blocks until the current client is set, and rethrows if setting it failed, so no command can
    // run before the state knows its engine.
    done.get();
    client = engine::Client::open(socket);
  }
  void TearDown() override {
    for (const auto& id : containers) {
      // A failed removal, for instance of a container the test already deleted, must not keep the
      // remaining ones from being removed.
      try {
        engine_test::run(client->send({.method = engine::Method::delete_, .path = engine::path({"containers", id}),
                                       .query = {{"force", "true"}, {"v", "true"}}}));
      } catch (...) {
      }
    }
    for (const auto& dir : local_dirs) std::filesystem::remove_all(dir);
  }
  // Modules a test file needs besides the file commands.
  virtual void register_more(dispatch::CommandTable&) {}

  // A running container of `image` (the busybox test image unless told), `sleep 3600` unless `cmd` says otherwise.
  std::string run_container(std::vector<std::string> cmd = {"sleep", "3600"}, std::string image = {}, Json extra = Json::object()) {
    // Image and Cmd are written after the copy, so they win over the same keys in `extra`, while a
    // StopSignal given there is kept.
    Json config = extra;
    config["Image"] = image.empty() ? engine_test::test_image() : image;
    config["Cmd"] = cmd;
    // A shell or sleep running as process 1 ignores SIGTERM unless it installs a handler, so a
    // stop would otherwise last the whole grace period.
    if (!config.contains("StopSignal")) config["StopSignal"] = "SIGKILL";
    auto id = engine_test::run(client->json({.method = engine::Method::post, .path = "/containers/create", .body = config}))["Id"]
                  .get<std::string>();
    // Recorded before the start, so that a container that fails to start is removed too.
    containers.push_back(id);
    engine_test::run(client->json({.method = engine::Method::post, .path = engine::path({"containers", id, "start"})}));
    return id;
  }

  // `sh -c script` in the container as root; its output, standard error included.
  std::string sh(const std::string& container, const std::string& script) {
    // The lambda captures nothing and takes its arguments by value, so they live in the coroutine
    // frame across each suspension. The script's exit status is not checked.
    auto task = [](std::shared_ptr<engine::Client> c, std::string id, std::string s) -> boost::asio::awaitable<std::string> {
      engine::ExecCreateBody body{.AttachStdout = true, .AttachStderr = true, .Cmd = std::vector<std::string>{"sh", "-c", s}};
      auto exec = co_await engine::api::create_exec(*c, id, body);
      auto conn = co_await engine::api::start_exec(*c, exec, false);
      auto out = engine::api::exec_output(conn, false);
      std::string text;
      while (auto piece = co_await out.next()) text += piece->bytes;
      co_return text;
    };
    return engine_test::run(task(client, container, script));
  }

  // A fresh local folder, removed when the test ends.
  std::filesystem::path local_dir() {
    char tmpl[] = "/tmp/twk-io-XXXXXX";
    // mkdtemp rewrites the X's in place, hence the writable array; the path copies the name before
    // the array goes away.
    local_dirs.emplace_back(::mkdtemp(tmpl));
    return local_dirs.back();
  }

  RecordingPage::Answer call(std::string name, Json args, std::chrono::seconds limit = 60s) {
    std::uint64_t id = start(std::move(name), std::move(args));
    return wait(id, limit);
  }
  std::uint64_t start(std::string name, Json args) {
    testing_support::send_command(table, page, ++next_id_, std::move(name), std::move(args));
    return next_id_;
  }
  RecordingPage::Answer wait(std::uint64_t id, std::chrono::seconds limit = 60s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    // On timeout the test is marked failed and an answer with ok false comes back, so refused()
    // would still return, with a plain string as its value.
    while (std::chrono::steady_clock::now() < deadline)
      if (auto a = page->wait_answer(id)) return *a;
    ADD_FAILURE() << "no answer within " << limit.count() << " s";
    return {id, false, "no answer"};
  }
  // The value of a call that must succeed.
  Json ok(std::string name, Json args) {
    auto a = call(name, std::move(args));
    EXPECT_TRUE(a.ok) << name << ": " << a.value.dump();
    return a.value;
  }
  // The {type, message} of a call that must fail.
  Json refused(std::string name, Json args) {
    auto a = call(name, std::move(args));
    EXPECT_FALSE(a.ok) << name << " succeeded: " << a.value.dump();
    return a.value;
  }

  std::string socket;
  std::shared_ptr<engine::Client> client;
  std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::make_app_state());
  std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
  dispatch::CommandTable table;
  std::vector<std::string> containers;
  std::vector<std::filesystem::path> local_dirs;

 private:
  std::uint64_t next_id_ = 0;
};

}  // namespace io_test
