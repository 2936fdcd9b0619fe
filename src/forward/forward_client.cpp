#include "forward/forward_client.hpp"

#include "forward/forward_run.hpp"
#include "util/log.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace forward {

namespace {

constexpr std::string_view kLog = "forward";

// Binds a socket of the family and type on the wildcard address. A family
// the machine does not have is no obstacle to using the port.
bool probe(int family, int type, std::uint16_t port) {
  int fd = ::socket(family, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno == EAFNOSUPPORT || errno == EPROTONOSUPPORT;
  int rc;
  if (family == AF_INET6) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;
    a.sin6_port = htons(port);
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  const int err = errno;
  if (rc == 0 && type == SOCK_STREAM) rc = ::listen(fd, 1);
  ::close(fd);
  if (rc == 0) return true;
  return family == AF_INET6 && err == EADDRNOTAVAIL;
}

// Forward threads run detached, each ending soon after its shutdown signal or its
// session. A process that exits while one is still closing would tear down the
// logger and libssh under it, so the process waits (boundedly) for them at exit.
// Made on first use, after the logger, so it is destroyed before it.
class ForwardThreads {
 public:
  void started() {
    std::lock_guard lock(mutex_);
    ++live_;
  }
  void ended() {
    std::lock_guard lock(mutex_);
    --live_;
    ended_.notify_all();
  }
  ~ForwardThreads() {
    std::unique_lock lock(mutex_);
    ended_.wait_for(lock, std::chrono::seconds(3), [&] { return live_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  int live_ = 0;
};

ForwardThreads& forward_threads() {
  // libcrypto frees its state in an exit handler it registers the first time it
  // is set up. A forward thread still closing its channels uses it (random bytes
  // for the close), so that handler must run after this object's wait: exit
  // handlers run in reverse order of registration, hence libcrypto first. (An
  // empty option set returns before any set-up; loading the configuration is
  // what the first SSH session does anyway.)
  static ForwardThreads& threads = [&]() -> ForwardThreads& {
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
    static ForwardThreads made;
    return made;
  }();
  return threads;
}

}  // namespace

bool port_is_free(std::uint16_t port) {
  return probe(AF_INET6, SOCK_STREAM, port) && probe(AF_INET, SOCK_STREAM, port) &&
         probe(AF_INET6, SOCK_DGRAM, port) && probe(AF_INET, SOCK_DGRAM, port);
}

ForwardClient select_local_port(SshHost config) {
  static thread_local std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> draw(30000, 65534);
  for (int i = 0; i < 100; ++i) {
    auto port = static_cast<std::uint16_t>(draw(rng));
    if (port_is_free(port)) {
      logging::debug(kLog, "Selected port: {}", port);
      return ForwardClient(std::move(config), port);
    }
  }
  throw ForwardClientError("No free port found");
}

std::string ForwardClient::local_endpoint() const { return fmt::format("http://127.0.0.1:{}", local_port_); }

ForwardStatus ForwardClient::current_status() const {
  auto status = status_->try_read();
  if (!status) throw ForwardClientError("Failed to acquire lock: operation would block");
  return *status;
}

StatusReceiver ForwardClient::start() {
  auto [status_tx, status_rx] = make_status_channel();
  auto [shutdown_tx, shutdown_rx] = make_shutdown_channel();
  shutdown_ = std::move(shutdown_tx);
  ForwardRun run{config_, status_, local_port_, settings()};
  auto& threads = forward_threads();
  threads.started();
  std::thread(
      [&threads, run = std::move(run), tx = std::move(status_tx), rx = std::move(shutdown_rx)]() mutable {
        start_forward(std::move(run), std::move(tx), std::move(rx));
        threads.ended();
      })
      .detach();
  return std::move(status_rx);
}

void ForwardClient::stop_forward() {
  if (!shutdown_) throw ForwardClientError("Forward is not running");
  auto sender = std::move(*shutdown_);
  shutdown_.reset();
  sender.send();
}

}  // namespace forward
