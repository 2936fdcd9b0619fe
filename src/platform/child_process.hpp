#pragma once
// A long-lived child program the core supervises (a tunnel client): started
// in a process group of its own with its two output streams piped to the
// core, waited for without holding a thread, and ended with everything it
// started. Unlike run_process, the child's life is not bound to one call:
// dropping the handle neither ends nor waits for it.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// How a child ended: its exit code, or the signal that ended it.
struct ChildExit {
  bool signalled = false;
  int code = 0;  // the exit code, or the signal number when signalled
  bool success() const { return !signalled && code == 0; }
};
// "exit code: 1", "signal: 9".
std::string exit_status_text(const ChildExit& exit);

class Child {
 public:
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  // Starts `program` (a path) with `args`, standard input from the null
  // device. Throws std::system_error with the operating system's text when it
  // cannot be started.
  static std::shared_ptr<Child> spawn(const boost::asio::any_io_executor& executor, const std::string& program,
                                      const std::vector<std::string>& args);

  boost::asio::any_io_executor executor() { return pidfd_.get_executor(); }
  std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }
  // The read ends of standard output and error, once each (then empty).
  std::optional<boost::asio::posix::stream_descriptor> take_stdout();
  std::optional<boost::asio::posix::stream_descriptor> take_stderr();

  // Completes when the child has ended (it is reaped then); throws
  // std::system_error when waiting fails. One wait at a time.
  boost::asio::awaitable<ChildExit> wait();
  // Kills the child's process group; nothing once the child was reaped.
  void kill();

 private:
  Child(const boost::asio::any_io_executor& executor, int pid, int pidfd, int out_fd, int err_fd);
  int pid_;
  boost::asio::posix::stream_descriptor pidfd_;
  std::optional<boost::asio::posix::stream_descriptor> out_, err_;
  std::optional<ChildExit> exit_;
};

}  // namespace platform
