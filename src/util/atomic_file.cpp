/*
 * Writes the new content into a temporary file in the target's own directory, because rename
 * replaces a name in one step only within one file system, and removes that file again when a step
 * fails.
 */
#include "util/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

namespace util {
namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int err) {
  throw std::system_error(err, std::generic_category(), what + " " + path.string());
}

}  // namespace

void write_file_atomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
  std::random_device rd;
  auto temp = target;
  // Process id and random number keep concurrent writers apart; should the name exist all the
  // same, O_EXCL makes the open fail instead of sharing the file.
  temp += ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(rd());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) fail("cannot create", temp, errno);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, since close and unlink may overwrite errno.
      int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      fail("cannot write", temp, err);
    }
    // A write may take fewer bytes than asked; the rest goes in another round.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The open's mode is filtered by the umask; the target gets exactly `mode`.
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    fail("cannot write", temp, err);
  }
  ::close(fd);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    fail("cannot replace", target, err);
  }
}

}  // namespace util
