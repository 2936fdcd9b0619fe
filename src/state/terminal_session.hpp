#pragma once
// The input end of a terminal session (a container exec or a pod exec): the
// one place its typed bytes go. Writes take the session's lock for their
// whole length, so the bytes of two events never interleave and go out in
// the order their writers took the lock.
#include "util/async_lock.hpp"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <string>

namespace state {

// Sends all of `bytes` to the session's process; throws an exception whose
// what() is the failure's text.
using TerminalWrite = std::function<boost::asio::awaitable<void>(std::string)>;

class TerminalSession {
 public:
  explicit TerminalSession(TerminalWrite write) : write_(std::move(write)) {}

  boost::asio::awaitable<void> write(std::string bytes);

 private:
  util::Mutex<TerminalWrite> write_;
};

}  // namespace state
