#pragma once
// Small fixtures of the shell's tests: a private temporary folder, running a
// real tool (minisign) through the process runner, and file helpers.
#include "platform/process.hpp"
#include "util/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace shell_test {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("tarnowick-shell-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Runs a program to its end; throws with its error output unless it succeeds.
inline std::string run_tool(std::string program, std::vector<std::string> args) {
  auto result = boost::asio::co_spawn(runtime::io(), platform::run_process({program, std::move(args)},
                                                                           std::chrono::milliseconds(30000)),
                                      boost::asio::use_future)
                    .get();
  if (!result.succeeded()) throw std::runtime_error(program + " failed: " + result.failure + result.err);
  return result.out;
}

// A minisign key pair made with the real minisign, without a password.
struct MinisignPair {
  std::filesystem::path public_key, secret_key;
  explicit MinisignPair(const std::filesystem::path& dir, const std::string& name = "key") {
    public_key = dir / (name + ".pub");
    secret_key = dir / (name + ".key");
    run_tool("minisign", {"-G", "-W", "-p", public_key.string(), "-s", secret_key.string()});
  }
  // The signature file text of `file` (prehashed, or the legacy format).
  std::string sign(const std::filesystem::path& file, bool legacy = false) const {
    auto sig = file.string() + ".minisig";
    std::vector<std::string> args{"-S", "-s", secret_key.string(), "-m", file.string(), "-x", sig, "-t", "tarnowick test"};
    if (legacy) args.insert(args.begin() + 1, "-l");
    run_tool("minisign", args);
    return read_file(sig);
  }
};

}  // namespace shell_test
