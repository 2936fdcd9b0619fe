/*
 * Gives each scanner test an empty data folder and a command table with the install and scan
 * commands, then puts the environment back. SetUp records the variables before it changes
 * XDG_DATA_HOME, and derived fixtures may set the others freely once it has run, since TearDown
 * restores them all. The file helpers prepare and read what the commands see on disk, and
 * run_program starts outside tools such as curl.
 */
#pragma once
// The scanner's commands over a fresh AppState with a data folder of the test's
// own (XDG_DATA_HOME) and the release site pointed at the release stand-in.
#include "../peers/engine_test_support.hpp"
#include "../unit/container_command_fixture.hpp"

#include "commands/image_scan.hpp"
#include "commands/scanner_install.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace scanner_test {

namespace fs = std::filesystem;
using container_test::Json;

// A file that cannot be opened reads as an empty string, which lets a caller poll for one that is
// still to appear.
inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

inline void write_file(const fs::path& path, const std::string& text, fs::perms perms = fs::perms::owner_read |
                                                                                     fs::perms::owner_write) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary that closes at the end of this statement, so the text is on file
  // before the permissions are set.
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, perms);
}

// Runs a program to its end; its exit code.
inline int run_program(std::vector<std::string> argv) {
  pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program that cannot be started gives 127, from the child's _exit; one ended by a signal
  // gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ScannerFixture : public container_test::CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    commands::register_scanner_install_commands(table);
    commands::register_image_scan_commands(table);
    root = fs::temp_directory_path() / ("scanner-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "data");
    // An unset variable is kept as nullopt, apart from one set to an empty string, so that
    // TearDown can unset it again.
    for (const char* name : {"PATH", "XDG_DATA_HOME", "TARNOWICK_GITHUB_API", "TARNOWICK_GITHUB_DOWNLOADS",
                             "TARNOWICK_GITHUB_CA", "TARNOWICK_TRIVY_STANDIN_LOG", "TARNOWICK_TRIVY_STANDIN_HOLD"})
      saved.emplace_back(name, std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved) value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  fs::path dir() const { return root / "data" / "app.tarnowick.desktop" / "trivy"; }
  fs::path executable() const { return dir() / "trivy"; }

  fs::path root;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

}  // namespace scanner_test
