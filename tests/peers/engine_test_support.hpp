#pragma once
// Shared by the engine client tests: run a coroutine to its end from a test,
// find the peers, and containers that remove themselves.
#include "engine/client.hpp"
#include "engine/error.hpp"
#include "util/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace engine_test {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Runs `task` on the runtime and waits for it; an exception reaches the caller.
template <class T>
T run(asio::awaitable<T> task, std::chrono::seconds limit = std::chrono::seconds(120)) {
  auto wait = [limit](auto& done) {
    if (done.wait_for(limit) != std::future_status::ready) {
      ADD_FAILURE() << "the task did not end within " << limit.count() << " s";
      std::abort();
    }
  };
  if constexpr (std::is_void_v<T>) {
    auto done = asio::co_spawn(runtime::io(), std::move(task), asio::use_future);
    wait(done);
    done.get();
  } else {
    // Results that cannot be default-constructed travel in an optional.
    auto wrapped = [](asio::awaitable<T> t) -> asio::awaitable<std::optional<T>> { co_return co_await std::move(t); };
    auto done = asio::co_spawn(runtime::io(), wrapped(std::move(task)), asio::use_future);
    wait(done);
    return std::move(*done.get());
  }
}

// Runs a task for its failure only.
template <class T>
asio::awaitable<void> discard(asio::awaitable<T> task) {
  co_await std::move(task);
}

// The engine error a task ends with; a task that succeeds fails the test.
inline engine::EngineError error_of(asio::awaitable<void> task) {
  try {
    run(std::move(task));
  } catch (const engine::EngineError& e) {
    return e;
  }
  ADD_FAILURE() << "the request succeeded";
  return engine::EngineError::protocol("no error");
}

inline std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

// Socket path of a peer, or skip the test naming what is missing.
#define ENGINE_PEER_OR_SKIP(var, name)                                                                     \
  auto var##_opt = ::engine_test::env(name);                                                              \
  if (!var##_opt) GTEST_SKIP() << name << " is not set: start the peers (scripts/peers/start) and source DIR/env"; \
  const std::string var = *var##_opt

inline std::string test_image() { return env("TARNOWICK_TEST_IMAGE").value_or("tarnowick-test:latest"); }

// Number of open file descriptors of this process.
inline std::size_t open_fds() {
  std::size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A container created for one test and removed (forced) when the test ends.
class Container {
 public:
  Container(std::shared_ptr<engine::Client> client, engine::Json config, std::string name = {})
      : client_(std::move(client)) {
    engine::Request r{.method = engine::Method::post, .path = "/containers/create", .body = std::move(config)};
    if (!name.empty()) r.query = {{"name", name}};
    id_ = run(client_->json(std::move(r)))["Id"].get<std::string>();
  }
  ~Container() {
    try {
      run(client_->send({.method = engine::Method::delete_, .path = engine::path({"containers", id_}),
                         .query = {{"force", "1"}}}));
    } catch (...) {
    }
  }
  const std::string& id() const { return id_; }
  void start() { run(client_->json({.method = engine::Method::post, .path = engine::path({"containers", id_, "start"})})); }

 private:
  std::shared_ptr<engine::Client> client_;
  std::string id_;
};

// Starts `cmd` as an exec with its input attached and hands over the connection.
inline std::pair<std::string, std::shared_ptr<engine::Hijacked>> start_exec(engine::Client& client, const std::string& container,
                                                                     std::vector<std::string> cmd) {
  auto exec = run(client.json({.method = engine::Method::post,
                               .path = engine::path({"containers", container, "exec"}),
                               .body = engine::Json{{"AttachStdin", true},
                                            {"AttachStdout", true},
                                            {"AttachStderr", true},
                                            {"Tty", false},
                                            {"Cmd", cmd}}}));
  auto id = exec["Id"].get<std::string>();
  auto conn = run(client.hijack({.method = engine::Method::post,
                                 .path = engine::path({"exec", id, "start"}),
                                 .body = engine::Json{{"Detach", false}, {"Tty", false}}}));
  return {id, conn};
}

// An exec of sh over the hijacked connection: says hi, takes lines from many
// writers at once, and ends when its input is closed.
inline void exec_round_trip(engine::Client& client, const std::string& container) {
  auto [exec_id, conn] = start_exec(client, container, {"sh"});
  EXPECT_EQ(conn->status(), 101);
  engine::OutputStream output(conn, engine::is_multiplexed(conn->content_type(), false));

  run(conn->write("echo hi\n"));
  std::string out;
  while (out.find("hi\n") == std::string::npos) {
    auto piece = run(output.next(), 30s);
    ASSERT_TRUE(piece) << "the exec ended before it said hi";
    if (piece->kind == engine::OutputKind::std_out) out += piece->bytes;
  }
  EXPECT_EQ(out, "hi\n");

  // Many tasks write at once; each command line arrives whole.
  constexpr int writers = 24;
  std::vector<std::future<void>> done;
  for (int i = 0; i < writers; ++i)
    done.push_back(asio::co_spawn(runtime::io(), conn->write("echo line-" + std::to_string(i) + "\n"),
                                  asio::use_future));
  for (auto& d : done) d.get();
  run(conn->close_write());

  out.clear();
  while (auto piece = run(output.next(), 30s))
    if (piece->kind == engine::OutputKind::std_out) out += piece->bytes;
  std::set<std::string> seen;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) seen.insert(line);
  EXPECT_EQ(seen.size(), std::size_t{writers}) << out;
  for (int i = 0; i < writers; ++i) EXPECT_TRUE(seen.count("line-" + std::to_string(i))) << i;

  // The input's end ended the shell.
  engine::Json state;
  for (int i = 0; i < 50; ++i) {
    state = run(client.json({.path = engine::path({"exec", exec_id, "json"})}));
    if (state["Running"] == false) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(state["Running"], false);
  EXPECT_EQ(state["ExitCode"], 0);
}

}  // namespace engine_test
