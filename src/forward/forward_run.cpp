/*
 * Carries one SSH forward from set-up to its end on a single thread. A Forwarder runs its stages
 * in a fixed order, since each needs what the one before left: a logged-in session, a bound
 * listener, an event object with a proven socket path, then the serving loop. There one poll call
 * waits for the session, the stop signal, the listener and the local connections, and step moves
 * bytes through each connection's two buffers. Set-up failures leave as exceptions, which
 * start_forward swallows.
 */
#include "forward/forward_run.hpp"

#include "forward/ssh_session.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace forward {

namespace {

// Also the most that one buffer of a connection holds. With the burst below, a connection takes in
// at most 16 × 8192 = 131072 bytes per direction in one round.
constexpr std::size_t kBuffer = 8192;
// Pieces one connection moves per direction before the loop looks at the others.
constexpr int kBurst = 16;
using Clock = std::chrono::steady_clock;

struct RunEnded : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Clamped at 0 because poll takes a negative timeout as no limit: a deadline 250 ms ahead gives
// about 250, one that passed 40 ms ago gives 0.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Closes with a reset, so a reader mid-reply sees an error, never a short end.
void abort_socket(int fd) {
  linger l{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(fd);
}

class Forwarder {
 public:
  Forwarder(ForwardRun run, StatusSender status, ShutdownReceiver shutdown)
      : run_(std::move(run)), status_(std::move(status)), shutdown_(std::move(shutdown)) {}

  // Works for a set-up that stopped at any point, as each resource is tested first. Channels go
  // before their session, and the session leaves the event before the event is freed; session_
  // itself is destroyed after this body.
  ~Forwarder() {
    for (auto& c : conns_) drop(c, true);
    if (listener_ >= 0) ::close(listener_);
    if (event_) {
      if (session_) ssh_event_remove_session(event_, session_->raw());
      ssh_event_free(event_);
    }
  }

  void run() {
    logging::info(kSshLog, "Init");
    send(ForwardStatus::init);
    connect_and_login();
    listen();
    verify();
    serve();
  }

 private:
  // One local connection and its channel. Each buffer is refilled only when empty, so a slow side
  // holds back the fast one. up and down count bytes read, which can exceed bytes delivered.
  struct Conn {
    int fd = -1;
    ssh_channel channel = nullptr;
    bool open = false;
    Clock::time_point deadline;
    std::string to_remote, to_local;
    bool local_eof = false, remote_eof = false, local_shut = false;
    std::uint64_t up = 0, down = 0;
  };

  // --- status ---
  void send(StatusMessage m) {
    if (!status_.send(std::move(m))) throw RunEnded("the status receiver is gone");
  }
  void record(ForwardStatus s) { run_.status->record(s); }
  // ended_with becomes the exception's text and nothing more; the receiver gets kind and detail.
  // In verify, ChannelOpenFailed has no detail, so its reason is in the log.
  [[noreturn]] void fail(ForwardErrorKind kind, const std::string& ended_with, std::string detail = {}) {
    send(ForwardError{kind, std::move(detail)});
    throw RunEnded(ended_with);
  }

  // --- set-up ---
  void connect_and_login() {
    try {
      session_.emplace(SshSession::connect(run_.host, run_.settings));
    } catch (const ConnectError& e) {
      if (e.timed_out) {
        logging::error(kSshLog, "connect timeout");
        fail(ForwardErrorKind::ConnectionTimeout, "SSH connection timeout");
      }
      logging::error(kSshLog, "connect refuse: {}", e.what());
      fail(ForwardErrorKind::ConnectionRefused, e.what());
    }
    logging::info(kSshLog, "Authenticating");
    record(ForwardStatus::authenticating);
    send(ForwardStatus::authenticating);

    using Kind = LoginOutcome::Kind;
    const LoginOutcome login = session_->login(run_.host);
    switch (login.kind) {
      case Kind::accepted: break;
      case Kind::password_error:
        logging::error(kSshLog, "authenticate password failed: {}", login.detail);
        fail(ForwardErrorKind::AuthenticationFailed, "Authentication (with password) failed");
      case Kind::password_refused:
        fail(ForwardErrorKind::AuthenticationFailed, "Authentication (with password) failed");
      case Kind::key_undecodable:
        logging::error(kSshLog, "decode secret key failed: {}", login.detail);
        fail(ForwardErrorKind::AuthenticationFailed, "Failed to decode secret key: " + login.detail);
      case Kind::key_refused:
        fail(ForwardErrorKind::AuthenticationFailed, "Authentication (with publickey) failed");
      case Kind::key_error: throw RunEnded(login.detail);
    }
    logging::info(kSshLog, "Authenticated");
    record(ForwardStatus::authenticated);
    send(ForwardStatus::authenticated);
  }

  // Binds before the socket path is tested, so a taken port ends the run before a channel is
  // opened. Clients that connect early wait in the backlog until serve accepts them.
  void listen() {
    logging::info(kSshLog, "Connecting");
    record(ForwardStatus::connecting);
    send(ForwardStatus::connecting);
    const std::string port = std::to_string(run_.local_port);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int one = 1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(run_.local_port);
    // The chain stops at the first call that fails, so errno still belongs to it. SO_REUSEADDR has
    // to be set before bind to let a restart take the port while old connections sit in TIME_WAIT.
    if (listener_ < 0 || ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 128) != 0) {
      const std::string err = std::strerror(errno);
      fail(ForwardErrorKind::LocalPortNotAvailable, err, port);
    }
    logging::info(kSshLog, "forward on local: 127.0.0.1:{}", run_.local_port);
    logging::info(kSshLog, "Connected");
    record(ForwardStatus::connected);
    send(ForwardStatus::connected);
  }

  void verify() {
    logging::info(kSshLog, "Verifying docker.sock forwarding to {}...", run_.host.socket_path);
    ssh_session s = session_->raw();
    // Non-blocking from here on: channel opens return SSH_AGAIN instead of stalling the thread,
    // which both this wait and the serving loop depend on.
    ssh_set_blocking(s, 0);
    event_ = ssh_event_new();
    if (!event_ || ssh_event_add_session(event_, s) != SSH_OK) throw RunEnded("cannot poll the SSH session");

    ssh_channel probe = ssh_channel_new(s);
    if (!probe) throw RunEnded("cannot create an SSH channel");
    const auto deadline = Clock::now() + run_.settings.verify_timeout;
    int rc;
    // The same call is repeated on the same channel until the host answers. Between calls the
    // session is driven for at most 100 ms, or less near the deadline: with 40 ms left it waits
    // 40.
    while ((rc = ssh_channel_open_forward_unix(probe, run_.host.socket_path.c_str(), "127.0.0.1", 0)) == SSH_AGAIN) {
      if (Clock::now() >= deadline) {
        ssh_channel_free(probe);
        logging::error(kSshLog, "Timeout while verifying docker.sock forwarding");
        fail(ForwardErrorKind::ConnectionTimeout, "Forwarding verification timeout");
      }
      ssh_event_dopoll(event_, std::min(remaining_ms(deadline), 100));
    }
    if (rc != SSH_OK) {
      const std::string text = ssh_get_error(s);
      ssh_channel_free(probe);
      logging::error(kSshLog, "Failed to open docker.sock channel: {}", text);
      fail(ForwardErrorKind::ChannelOpenFailed, text);
    }
    logging::info(kSshLog, "Forwarding verified successfully");
    record(ForwardStatus::forwarding);
    send(ForwardStatus::forwarding);
    ssh_channel_close(probe);
    ssh_channel_free(probe);
  }

  // --- forwarding ---
  // Offered, never waited for: the caller stops reading once forwarding.
  void tell(ForwardError error) {
    if (!status_.try_send(std::move(error))) logging::debug(kSshLog, "no reader for a per-connection failure");
  }

  void drop(Conn& c, bool abortive) {
    if (c.channel) {
      if (c.open) ssh_channel_close(c.channel);
      ssh_channel_free(c.channel);
      c.channel = nullptr;
    }
    if (c.fd >= 0) {
      if (abortive)
        abort_socket(c.fd);
      else
        ::close(c.fd);
      c.fd = -1;
    }
  }

  void accept_all() {
    for (;;) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
        logging::error(kSshLog, "Error accepting connection: {}", std::strerror(errno));
        // An error such as too many open files leaves the listener readable, so poll would return
        // at once again and again; the pause takes it out of poll for 100 ms.
        accept_pause_until_ = Clock::now() + std::chrono::milliseconds(100);
        return;
      }
      Conn c;
      c.fd = fd;
      c.channel = ssh_channel_new(session_->raw());
      c.deadline = Clock::now() + run_.settings.channel_open_timeout;
      if (!c.channel) {
        logging::error(kSshLog, "channel_open_direct_streamlocal failed: {}", ssh_get_error(session_->raw()));
        tell(ForwardError{ForwardErrorKind::ChannelOpenFailed, {}});
        ::close(fd);
        continue;
      }
      conns_.push_back(std::move(c));
    }
  }

  // Moves what it can of one connection; false when it is finished.
  bool step(Conn& c, bool& progressed) {
    ssh_session s = session_->raw();
    if (!c.open) {
      int rc = ssh_channel_open_forward_unix(c.channel, run_.host.socket_path.c_str(), "127.0.0.1", 0);
      if (rc == SSH_AGAIN) {
        if (Clock::now() < c.deadline) return true;
        logging::error(kSshLog, "channel_open_direct_streamlocal timeout");
        tell(ForwardError{ForwardErrorKind::ConnectionTimeout, {}});
        return false;
      }
      if (rc != SSH_OK) {
        logging::error(kSshLog, "channel_open_direct_streamlocal failed: {}", ssh_get_error(s));
        tell(ForwardError{ForwardErrorKind::ChannelOpenFailed, {}});
        return false;
      }
      c.open = true;
      progressed = true;
    }
    char buf[kBuffer];
    // Host → local.
    for (int i = 0; i < kBurst; ++i) {
      if (!c.to_local.empty()) {
        ssize_t n = ::send(c.fd, c.to_local.data(), c.to_local.size(), MSG_NOSIGNAL);
        if (n < 0) {
          if (errno == EAGAIN || errno == EWOULDBLOCK) break;
          return copy_error(c, std::strerror(errno));
        }
        c.to_local.erase(0, static_cast<std::size_t>(n));
        progressed = true;
        if (!c.to_local.empty()) break;
      }
      if (c.remote_eof) break;
      int n = ssh_channel_read_nonblocking(c.channel, buf, kBuffer, 0);
      // A read of 0 alone means nothing has arrived yet; it is the end only together with the
      // channel's EOF flag.
      if (n == SSH_EOF || (n == 0 && ssh_channel_is_eof(c.channel))) {
        c.remote_eof = true;
        break;
      }
      if (n == SSH_ERROR) return copy_error(c, ssh_get_error(s));
      if (n <= 0) break;
      c.down += static_cast<std::uint64_t>(n);
      c.to_local.append(buf, static_cast<std::size_t>(n));
      progressed = true;
    }
    if (c.remote_eof && c.to_local.empty() && !c.local_shut) {
      ::shutdown(c.fd, SHUT_WR);
      c.local_shut = true;
      progressed = true;
    }
    // Local → host.
    for (int i = 0; i < kBurst; ++i) {
      if (!c.to_remote.empty()) {
        int n = ssh_channel_write(c.channel, c.to_remote.data(), static_cast<uint32_t>(c.to_remote.size()));
        if (n == SSH_ERROR) return copy_error(c, ssh_get_error(s));
        c.to_remote.erase(0, static_cast<std::size_t>(n));
        if (n > 0) progressed = true;
        if (!c.to_remote.empty()) break;
      }
      if (c.local_eof) break;
      ssize_t n = ::recv(c.fd, buf, kBuffer, 0);
      // to_remote is empty at this point, so the EOF follows the last byte. The other direction
      // goes on, which lets a client finish its request and still read the reply.
      if (n == 0) {
        c.local_eof = true;
        ssh_channel_send_eof(c.channel);
        progressed = true;
        break;
      }
      if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        return copy_error(c, std::strerror(errno));
      }
      c.up += static_cast<std::uint64_t>(n);
      c.to_remote.append(buf, static_cast<std::size_t>(n));
      progressed = true;
    }
    const bool closed_remote = ssh_channel_is_closed(c.channel) != 0;
    // Two ways to finish: both directions ended with both buffers drained, or the channel is
    // closed and nothing is left for the local side. In the second, unsent to_remote bytes are
    // given up.
    if ((c.local_eof && c.to_remote.empty() && c.remote_eof && c.to_local.empty()) ||
        (closed_remote && c.to_local.empty())) {
      logging::debug(kSshLog, "Forwarded {} bytes to remote, {} bytes from remote", c.up, c.down);
      return false;
    }
    return true;
  }

  // Its false is what step returns. abort_conn_ tells serve to reset the socket, where a finished
  // connection or a failed open gets a plain close.
  bool copy_error(Conn& c, const std::string& text) {
    logging::error(kSshLog, "Bidirectional copy error: {}", text);
    c.to_local.clear();
    abort_conn_ = true;
    return false;
  }

  // True when the connection can move bytes without waiting for the network.
  bool ready(Conn& c) {
    if (!c.open) return false;
    // Bytes libssh has already taken off the socket do not make its descriptor readable again, so
    // poll alone would sleep on them. While to_local still holds bytes, POLLOUT does the waking.
    if (c.to_local.empty() && !c.remote_eof && ssh_channel_poll(c.channel, 0) > 0) return true;
    if (!c.to_remote.empty() && ssh_channel_window_size(c.channel) > 0) return true;
    return false;
  }

  void serve() {
    ssh_session s = session_->raw();
    std::vector<pollfd> fds;
    // A round steps the connections, sleeps in poll, then lets libssh work and accepts. The
    // connections' revents are not read: poll just wakes the loop, and step tries each socket and
    // stops at EAGAIN.
    for (;;) {
      if (shutdown_.signalled()) return shut_down();
      if (!ssh_is_connected(s)) return session_gone(ssh_get_error(s));

      bool progressed = false;
      int timeout = 1000;
      for (auto it = conns_.begin(); it != conns_.end();) {
        abort_conn_ = false;
        if (!step(*it, progressed)) {
          drop(*it, abort_conn_);
          it = conns_.erase(it);
          continue;
        }
        if (!it->open) timeout = std::min(timeout, remaining_ms(it->deadline));
        if (ready(*it)) timeout = 0;
        ++it;
      }
      if (progressed) timeout = 0;

      fds.clear();
      short ssh_events = POLLIN;
      // POLLOUT is asked for only while libssh holds unsent bytes; a writable socket would
      // otherwise end each poll at once.
      if (ssh_get_poll_flags(s) & SSH_WRITE_PENDING) ssh_events |= POLLOUT;
      fds.push_back({ssh_get_fd(s), ssh_events, 0});
      fds.push_back({shutdown_.fd(), POLLIN, 0});
      const bool accepting = Clock::now() >= accept_pause_until_;
      // poll skips a negative descriptor, so the listener keeps its place at index 2, which the
      // check below relies on, even during a pause.
      fds.push_back({accepting ? listener_ : -1, POLLIN, 0});
      if (!accepting) timeout = std::min(timeout, remaining_ms(accept_pause_until_));
      for (auto& c : conns_) {
        short ev = 0;
        // Reading is asked for only when step would read. With bytes still in to_remote it would
        // not, and the unread input would keep waking poll.
        if (c.open && !c.local_eof && c.to_remote.empty()) ev |= POLLIN;
        if (!c.to_local.empty()) ev |= POLLOUT;
        fds.push_back({c.fd, ev, 0});
      }
      int n = ::poll(fds.data(), fds.size(), timeout);
      if (n < 0 && errno != EINTR) return session_gone(std::strerror(errno));
      if (fds[0].revents || timeout == 0) {
        if (ssh_event_dopoll(event_, 0) == SSH_ERROR && !ssh_is_connected(s)) return session_gone(ssh_get_error(s));
      }
      if (fds[2].revents & POLLIN) accept_all();
    }
  }

  // Channels are freed while their session still stands, so the disconnect comes after them.
  // closed is merely offered, as the caller may have stopped reading.
  void shut_down() {
    logging::info(kSshLog, "Closing forward IO thread");
    logging::info(kSshLog, "Cleaning up resources");
    for (auto& c : conns_) drop(c, false);
    conns_.clear();
    ssh_set_blocking(session_->raw(), 1);
    ssh_disconnect(session_->raw());
    record(ForwardStatus::closed);
    status_.try_send(ForwardStatus::closed);
  }

  // Unlike shut_down it resets the connections, as their replies may be cut midway, and it leaves
  // the session to the destructor.
  void session_gone(const std::string& why) {
    logging::error(kSshLog, "SSH session ended: {}", why);
    for (auto& c : conns_) drop(c, true);
    conns_.clear();
    record(ForwardStatus::closed);
    status_.try_send(ForwardStatus::closed);
  }

  ForwardRun run_;
  StatusSender status_;
  ShutdownReceiver shutdown_;
  std::optional<SshSession> session_;
  ssh_event event_ = nullptr;
  int listener_ = -1;
  std::list<Conn> conns_;
  Clock::time_point accept_pause_until_{};
  bool abort_conn_ = false;
};

}  // namespace

void start_forward(ForwardRun run, StatusSender status, ShutdownReceiver shutdown) {
  Forwarder forwarder(std::move(run), std::move(status), std::move(shutdown));
  // An exception that left a thread's body would terminate the whole process, so it stops here.
  try {
    forwarder.run();
  } catch (const std::exception&) {
    // What the caller needs went out on the status channel before; the
    // forwarder's destructor closes the listener and the session.
  }
}

}  // namespace forward
