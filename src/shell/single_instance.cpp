/*
 * Lets one process per identifier run and passes the arguments and working directory of later
 * starts to it. `acquire` takes a file lock: the holder binds a Unix socket and serves it from a
 * thread, while a start that finds the lock taken connects, sends JSON, closes its sending side
 * and waits for "ok". The serving thread checks the sender's user, parses the message, answers,
 * and posts the handler to the main thread. The lock decides who owns the socket path, so the
 * socket file is touched only while the lock is held.
 */
#include "shell/single_instance.hpp"

#include "shell/main_thread.hpp"
#include "util/json.hpp"
#include "util/log.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace shell {
namespace {

constexpr std::string_view kSingleInstanceLog = "tarnowick_lib::shell::single_instance";
// Limit for one message in bytes, 1048576. `read_all` gives up once it has gathered more than
// this, so a sender that never stops cannot fill the memory.
constexpr std::size_t max_message = 1 << 20;

std::runtime_error sys_error(const std::string& what) {
  return std::runtime_error(fmt::format("{}: {}", what, std::strerror(errno)));
}

sockaddr_un address_of(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path must leave room for the terminating zero, which the zeroed `addr` supplies: with the
  // 108 bytes of Linux, 107 characters fit and 108 are refused.
  if (path.native().size() >= sizeof(addr.sun_path))
    throw std::runtime_error(fmt::format("the socket path {} is too long", path.string()));
  std::memcpy(addr.sun_path, path.c_str(), path.native().size());
  return addr;
}

bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL turns a peer that has gone into an error return; without it SIGPIPE would end
    // the process.
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads until the peer closes its sending side, which is the only mark of a message's end. A
// timeout or error gives nullopt, even if part of the message had arrived.
std::optional<std::string> read_all(int fd) {
  std::string data;
  char buf[4096];
  while (data.size() <= max_message) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return data;
    data.append(buf, static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

void set_timeout(int fd, int seconds) {
  timeval tv{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Hands the second start over; true once the running instance confirmed it.
bool hand_over(const std::filesystem::path& socket_path, const SecondStart& self) {
  util::Json message{{"args", self.args}, {"cwd", self.cwd}};
  std::string text = util::dump_json(message);
  auto addr = address_of(socket_path);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  set_timeout(fd, 5);
  // The shutdown ends the message for the reader while leaving this side open for the answer.
  // Without it both ends would wait until a timeout.
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && write_all(fd, text) &&
            ::shutdown(fd, SHUT_WR) == 0;
  if (ok) {
    auto answer = read_all(fd);
    ok = answer && *answer == "ok";
  }
  ::close(fd);
  return ok;
}

// Accepts only an object with an array of strings in "args" and a string in "cwd"; one wrong
// element rejects the whole message, so the handler never sees half a start.
std::optional<SecondStart> read_second_start(const std::string& text) {
  try {
    util::Json m = util::parse_json(text);
    if (!m.is_object() || !m.contains("args") || !m["args"].is_array() || !m.contains("cwd") || !m["cwd"].is_string())
      return std::nullopt;
    SecondStart start;
    for (const auto& a : m["args"]) {
      if (!a.is_string()) return std::nullopt;
      start.args.push_back(a.get<std::string>());
    }
    start.cwd = m["cwd"].get<std::string>();
    return start;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::filesystem::path runtime_dir() {
  const char* env = std::getenv("XDG_RUNTIME_DIR");
  // An unset, empty or relative value falls through to the folder under /tmp.
  if (env && *env && std::filesystem::path(env).is_absolute()) return env;
  std::filesystem::path dir = fmt::format("/tmp/tarnowick-runtime-{}", getuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) throw sys_error("cannot create " + dir.string());
  // lstat does not follow a symbolic link, so a link in place of the folder is refused. A mode of
  // 0755 leaves 055 under the mask and is refused too; 0700 leaves 0.
  struct stat st{};
  // Someone else's folder there would let them answer for this instance.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077))
    throw std::runtime_error(fmt::format("{} is not a private folder of this user", dir.string()));
  return dir;
}

struct SingleInstance::Thread {
  std::thread thread;
};

// Returns null when a running instance has confirmed the hand-over, and a guard when this process
// is the instance. The guard must be kept for as long as the instance should hold the lock.
std::unique_ptr<SingleInstance> SingleInstance::acquire(const std::string& identifier, const SecondStart& self,
                                                        std::function<void(SecondStart)> on_second_start) {
  auto dir = runtime_dir();
  auto lock_path = dir / (identifier + "-sim.lock");
  auto socket_path = dir / (identifier + "-sim.sock");

  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) throw sys_error("cannot open " + lock_path.string());
  // The lock may be held by a first start that is not listening yet: try to
  // hand over for a few seconds, taking the lock if its holder goes away.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      ::close(lock_fd);
      throw sys_error("cannot lock " + lock_path.string());
    }
    if (hand_over(socket_path, self)) {
      ::close(lock_fd);
      return nullptr;
    }
    // Checked after a failed hand-over, whose own socket timeouts can carry the wait past the ten
    // seconds.
    if (std::chrono::steady_clock::now() > deadline) {
      ::close(lock_fd);
      throw std::runtime_error("another instance holds " + lock_path.string() + " but does not answer");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  std::unique_ptr<SingleInstance> guard(new SingleInstance());
  // From here the guard owns the descriptor, so the throws below release the lock through its
  // destructor.
  guard->lock_fd_ = lock_fd;
  guard->socket_path_ = socket_path;
  guard->on_second_start_ = std::move(on_second_start);
  // Holding the lock, any socket file left there is from an instance that died.
  ::unlink(socket_path.c_str());
  guard->listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (guard->listen_fd_ < 0) throw sys_error("cannot create the instance socket");
  auto addr = address_of(socket_path);
  // The mask makes bind create the socket file for this user alone. It belongs to the whole
  // process, hence the restore straight after.
  mode_t old_mask = ::umask(077);
  int bound = ::bind(guard->listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::umask(old_mask);
  if (bound != 0 || ::listen(guard->listen_fd_, 8) != 0) throw sys_error("cannot listen on " + socket_path.string());
  if (::pipe2(guard->wake_, O_CLOEXEC) != 0) throw sys_error("cannot create a pipe");
  guard->thread_ = std::make_unique<Thread>();
  // Started last, since `serve` reads the descriptors and the handler without a lock. The raw
  // pointer holds because the destructor joins the thread.
  guard->thread_->thread = std::thread([g = guard.get()] { g->serve(); });
  return guard;
}

void SingleInstance::serve() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the listener, so a stop wins over a waiting connection.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Connections are served one after another, so a silent peer would otherwise block the next
    // starts and the join in the destructor.
    set_timeout(fd, 2);
    ucred peer{};
    socklen_t len = sizeof peer;
    // Only this user's own starts may hand over.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != getuid()) {
      logging::warn(kSingleInstanceLog, "refused a hand-over from another user");
      ::close(fd);
      continue;
    }
    auto text = read_all(fd);
    auto start = text ? read_second_start(*text) : std::nullopt;
    if (!start) {
      logging::warn(kSingleInstanceLog, "ignored an unreadable hand-over");
      ::close(fd);
      continue;
    }
    // Confirms that the message was received and parsed; the handler has not run yet.
    write_all(fd, "ok");
    ::close(fd);
    // The handler is copied into the task, which may still be queued when this object is gone.
    run_on_main([handler = on_second_start_, start = std::move(*start)]() mutable { handler(std::move(start)); });
  }
}

SingleInstance::~SingleInstance() {
  if (thread_) {
    // The byte makes the pipe readable, which brings `serve` out of its endless poll.
    [[maybe_unused]] auto n = ::write(wake_[1], "x", 1);
    thread_->thread.join();
  }
  for (int fd : {listen_fd_, wake_[0], wake_[1]})
    if (fd >= 0) ::close(fd);
  // Removed before the lock is released; the other way round, this could delete the socket a new
  // instance had just bound.
  if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

}  // namespace shell
