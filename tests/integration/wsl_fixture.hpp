#pragma once
// A private WSL for one test: the stand-in `wsl` and `sc` (tests/peers/wsl)
// first on PATH, their state, the application's data folder and its resource
// folder (the build's engine root file system) in a folder of the test's own.
// At the end every distribution is shut down (its namespaces, mounts and
// processes end with it) and the folder is removed; a test killed before its
// end leaves them to tests/peers/wsl/sweep, which CTest runs after the
// integration tests.
#include "../unit/command_call.hpp"

#include "dispatch/command_table.hpp"
#include "source_dir.hpp"
#include "state/app_state.hpp"
#include "util/log.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace wsl_test {

namespace fs = std::filesystem;
using dispatch::Json;

class WslFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("wsl-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_ / "wsl" / "knobs");
    fs::create_directories(root_ / "data");
    for (const char* name : {"PATH", "XDG_DATA_HOME", "HOME", "TARNOWICK_TEST_WSL_HOME", "TARNOWICK_RESOURCE_DIR"})
      saved_.emplace_back(name, std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
    std::string path = std::string(TARNOWICK_SOURCE_DIR) + "/tests/peers/wsl:" + (saved_[0].second.value_or("/usr/bin:/bin"));
    ::setenv("PATH", path.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("TARNOWICK_TEST_WSL_HOME", (root_ / "wsl").c_str(), 1);
    // The build folder holds resources/alpine-rootfs.tar.gz; this program is in its tests/.
    auto build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    ::setenv("TARNOWICK_RESOURCE_DIR", build.c_str(), 1);
    logging::set_feed([this](logging::Level, const std::string& line) {
      std::lock_guard lock(log_mutex_);
      log_ += line + "\n";
    });
    table.set_state(app);
  }
  void TearDown() override {
    logging::set_feed({});
    wsl({"--shutdown"});
    for (const auto& [name, value] : saved_)
      value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Runs the stand-in itself (a test's own step, not the core's); its exit code.
  int wsl(std::vector<std::string> args) {
    std::string line = "wsl";
    for (auto& a : args) line += " '" + a + "'";
    line += " >/dev/null 2>&1";
    int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void knob(const std::string& name, const std::string& content = "") {
    std::ofstream(root_ / "wsl" / "knobs" / name) << content;
  }
  void drop_knob(const std::string& name) { fs::remove(root_ / "wsl" / "knobs" / name); }
  std::string calls() {
    std::ifstream in(root_ / "wsl" / "calls");
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::string log() {
    std::lock_guard lock(log_mutex_);
    return log_;
  }
  fs::path install_dir() const { return root_ / "data" / "app.tarnowick.desktop" / "distro"; }

  testing_support::RecordingPage::Answer call(std::string name, Json args = Json::object(),
                                              std::chrono::seconds limit = std::chrono::seconds(60)) {
    return testing_support::call_command(table, page, ++next_id_, std::move(name), std::move(args), limit);
  }
  // What channel `id` received, in order, its end mark left out.
  std::vector<Json> channel_messages(std::uint32_t id) {
    return page->channel_messages(id);
  }

  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::make_app_state());
  std::shared_ptr<testing_support::RecordingPage> page = std::make_shared<testing_support::RecordingPage>();
  dispatch::CommandTable table;
  std::uint64_t next_id_ = 0;
  std::mutex log_mutex_;
  std::string log_;
};

}  // namespace wsl_test
