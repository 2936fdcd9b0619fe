#pragma once
// A dockerd of one test's own, for tests that prune everything unused or
// stop and restart the engine: started with scripts/peers/start (PEERS=docker)
// in a folder of its own and stopped with scripts/peers/stop, whatever the
// test did to it in between.
#include "../peers/engine_test_support.hpp"
#include "source_dir.hpp"

#include "engine/client.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace events_test {

class PrivateDockerd {
 public:
  // Nothing (with the reason in `why`) when the peers cannot be started here.
  static std::unique_ptr<PrivateDockerd> start(std::string& why) {
    if (!engine_test::env("TARNOWICK_TEST_DOCKER_SOCK")) {
      why = "TARNOWICK_TEST_DOCKER_SOCK is not set: start the peers (scripts/peers/start) and source DIR/env";
      return nullptr;
    }
    if (::geteuid() != 0) {
      why = "a private dockerd needs root";
      return nullptr;
    }
    const std::string out_file = (std::filesystem::temp_directory_path() / ("tw-peers-" + std::to_string(::getpid()))).string();
    int rc = run_to_end({"env", "PEERS=docker", (scripts() / "start").string()}, out_file);
    std::ifstream in(out_file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(out_file);
    if (rc != 0) {
      why = "scripts/peers/start failed: " + text;
      return nullptr;
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    auto dir = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    return std::unique_ptr<PrivateDockerd>(new PrivateDockerd(dir));
  }

  ~PrivateDockerd() {
    run_to_end({(scripts() / "stop").string(), dir_.string()}, "/dev/null");
    for (pid_t child : children_) ::waitpid(child, nullptr, 0);
  }

  std::string socket() const { return (dir_ / "docker.sock").string(); }
  std::shared_ptr<engine::Client> client() const { return engine::Client::open("unix://" + socket()); }

  // SIGTERM to dockerd; returns once it is gone.
  void stop_engine() {
    pid_t pid = engine_pid();
    ASSERT_GT(pid, 0);
    command_line_ = read_command_line(pid);
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 300 && alive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(alive(pid)) << "dockerd did not stop";
    if (std::find(children_.begin(), children_.end(), pid) != children_.end()) ::waitpid(pid, nullptr, 0);
  }

  // SIGKILL to dockerd, as a crash or the out-of-memory killer ends it; returns once it is gone.
  void kill_engine() {
    pid_t pid = engine_pid();
    ASSERT_GT(pid, 0);
    command_line_ = read_command_line(pid);
    ::kill(pid, SIGKILL);
    for (int i = 0; i < 300 && alive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(alive(pid)) << "dockerd did not die";
    if (std::find(children_.begin(), children_.end(), pid) != children_.end()) ::waitpid(pid, nullptr, 0);
  }

  // Starts dockerd again with its former command line and waits for its ping.
  void start_engine() {
    ASSERT_FALSE(command_line_.empty()) << "stop_engine first";
    pid_t pid = spawn(command_line_, (dir_ / "log" / "docker.log").string());
    ASSERT_GT(pid, 0) << "cannot start dockerd again";
    children_.push_back(pid);
    // The stop script finds the peer by this record: "pid starttime".
    std::ofstream(dir_ / "pids" / "docker.pid") << pid << ' ' << start_time(pid) << '\n';
    for (int i = 0; i < 600; ++i) {
      try {
        engine_test::run(client()->ping(std::chrono::milliseconds(500)));
        return;
      } catch (...) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    FAIL() << "dockerd did not answer again";
  }

  void pause_engine() { ::kill(engine_pid(), SIGSTOP); }
  void resume_engine() { ::kill(engine_pid(), SIGCONT); }

 private:
  explicit PrivateDockerd(std::filesystem::path dir) : dir_(std::move(dir)) {}

  // Starts a program in a session of its own, output appended to `out`, and
  // no descriptor of this process but 0, 1 and 2 (a peer must not keep a
  // pipe of the test open).
  static pid_t spawn(std::vector<std::string> args, const std::string& out) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &files, &attr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    return pid;
  }
  static int run_to_end(std::vector<std::string> args, const std::string& out) {
    pid_t pid = spawn(std::move(args), out);
    if (pid < 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static std::filesystem::path scripts() {
    return std::filesystem::path(TARNOWICK_SOURCE_DIR) / "scripts" / "peers";
  }
  pid_t engine_pid() const {
    std::ifstream in(dir_ / "pids" / "docker.pid");
    pid_t pid = 0;
    in >> pid;
    return pid;
  }
  static bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
  }
  static std::string start_time(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    for (int i = 0; i < 20 && fields >> f; ++i) {
    }
    return f;
  }
  static std::vector<std::string> read_command_line(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> out;
    for (std::string arg; std::getline(in, arg, '\0');) out.push_back(arg);
    return out;
  }

  std::filesystem::path dir_;
  std::vector<std::string> command_line_;
  std::vector<pid_t> children_;
};

}  // namespace events_test
