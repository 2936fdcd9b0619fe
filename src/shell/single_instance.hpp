#pragma once
// One running instance per application identifier. The first start holds a
// lock file and listens on a unix socket beside it, both named after the
// identifier in the user's runtime folder ($XDG_RUNTIME_DIR, else a private
// folder under /tmp); a second start finds the lock held, hands its command
// line and working directory to the first over the socket, and ends.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shell {

struct SecondStart {
  std::vector<std::string> args;
  std::string cwd;
};

// $XDG_RUNTIME_DIR when set, else /tmp/tarnowick-runtime-<uid> (created 0700,
// refused when another user owns it).
std::filesystem::path runtime_dir();

class SingleInstance {
 public:
  // The first start gets the guard; `on_second_start` then runs on the main
  // loop for each later start. A later start hands `self` over and gets
  // nothing back. Throws when the guard can neither be taken nor reach the
  // running instance.
  static std::unique_ptr<SingleInstance> acquire(const std::string& identifier, const SecondStart& self,
                                                 std::function<void(SecondStart)> on_second_start);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  SingleInstance() = default;
  void serve();
  int lock_fd_ = -1, listen_fd_ = -1, wake_[2] = {-1, -1};
  std::filesystem::path socket_path_;
  std::function<void(SecondStart)> on_second_start_;
  struct Thread;
  std::unique_ptr<Thread> thread_;
};

}  // namespace shell
