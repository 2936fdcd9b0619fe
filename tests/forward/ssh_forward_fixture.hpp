#pragma once
// The peers' sshd as an SSH host for the forward tests, plus sshd variants of
// our own (another config line, another host key) started on free loopback
// ports from the peers' config, and small helpers: base64 secrets, the sshd
// log's login lines, a listener that never answers.
#include "../peers/engine_test_support.hpp"

#include "commands/forward.hpp"
#include "forward/settings.hpp"
#include "state/connection_records.hpp"
#include "util/base64.hpp"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <pwd.h>
#include <cstring>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ssh_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline int count_of(const std::string& text, const std::string& needle) {
  int n = 0;
  for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
  return n;
}

// A loopback port nothing listens on right now.
inline std::uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

inline bool accepts(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// Accepts TCP connections and never says a word.
struct SilentListener {
  int fd = -1;
  std::uint16_t port = 0;
  SilentListener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~SilentListener() { ::close(fd); }
};

// The peers' SSH host, read from their env.
struct SshPeer {
  std::string host, user, password, key, rsa_key, docker_sock, peers_dir;
  std::uint16_t port = 0;
  fs::path log() const { return fs::path(peers_dir) / "log" / "ssh.log"; }
  fs::path config() const { return fs::path(peers_dir) / "ssh" / "sshd_config"; }
};

inline std::optional<SshPeer> ssh_peer() {
  using engine_test::env;
  auto port = env("TARNOWICK_TEST_SSH_PORT");
  auto sock = env("TARNOWICK_TEST_DOCKER_SOCK");
  if (!port || !sock) return std::nullopt;
  return SshPeer{*env("TARNOWICK_TEST_SSH_HOST"), *env("TARNOWICK_TEST_SSH_USER"), *env("TARNOWICK_TEST_SSH_PASSWORD"),
                 read_file(*env("TARNOWICK_TEST_SSH_KEY")), read_file(*env("TARNOWICK_TEST_SSH_RSA_KEY")), *sock,
                 *env("TARNOWICK_PEERS_DIR"), static_cast<std::uint16_t>(std::stoi(*port))};
}

#define SSH_PEER_OR_SKIP(var)                                                                          \
  auto var##_opt = ::ssh_test::ssh_peer();                                                             \
  if (!var##_opt) GTEST_SKIP() << "the ssh and docker peers are not up: scripts/peers/start, source DIR/env"; \
  const ::ssh_test::SshPeer& var = *var##_opt

// An sshd of our own: the peers' config on another port, with lines replaced or added.
class SshdVariant {
 public:
  SshdVariant(const SshPeer& peer, const fs::path& dir, const std::string& extra, bool new_host_key = false) {
    port = free_port();
    std::string config = read_file(peer.config());
    config = std::regex_replace(config, std::regex("ListenAddress .*"), "ListenAddress 127.0.0.1:" + std::to_string(port));
    if (new_host_key) {
      const fs::path key = dir / ("host_key_" + std::to_string(port));
      std::system(("ssh-keygen -q -t ed25519 -N '' -f " + key.string()).c_str());
      config = std::regex_replace(config, std::regex("HostKey .*"), "HostKey " + key.string());
    }
    for (const auto& line : {std::string("AllowStreamLocalForwarding"), std::string("ClientAliveInterval")})
      if (extra.find(line) != std::string::npos)
        config = std::regex_replace(config, std::regex(line + " .*\n"), "");
    // Match blocks come last in sshd_config: put the extra lines first.
    config = extra + "\n" + config;
    cfg = dir / ("sshd_" + std::to_string(port));
    log = dir / ("sshd_" + std::to_string(port) + ".log");
    std::ofstream(cfg) << config;
    start();
  }
  ~SshdVariant() { stop(); }

  void start() {
    std::vector<std::string> args = {"/usr/sbin/sshd", "-D", "-e", "-f", cfg.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    for (int i = 0; i < 200 && !accepts(port); ++i) std::this_thread::sleep_for(10ms);
  }
  // Ends the sessions this sshd serves, as a crash of their processes would.
  void kill_sessions() {
    // Each session is a privileged monitor and its unprivileged child; both hold the connection.
    const std::string p = std::to_string(pid);
    std::system(("for c in $(pgrep -P " + p + "); do pkill -KILL -P $c; done; pkill -KILL -P " + p).c_str());
  }
  void stop() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }

  std::uint16_t port = 0;
  fs::path cfg, log;

 private:
  pid_t pid = -1;
};

// Serves a unix socket at `path` (open to every user) by relaying each connection to `target`.
class UnixRelay {
 public:
  UnixRelay(const fs::path& path, std::string target) : path_(path), target_(std::move(target)) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a = address(path_.string());
    ::unlink(path_.c_str());
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::chmod(path_.c_str(), 0666);
    ::listen(fd_, 16);
    thread_ = std::thread([this] { serve(); });
  }
  ~UnixRelay() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    ::unlink(path_.c_str());
  }

 private:
  static sockaddr_un address(const std::string& p) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, p.c_str(), sizeof a.sun_path - 1);
    return a;
  }
  static void copy(int from, int to) {
    char buf[16384];
    ssize_t n;
    while ((n = ::read(from, buf, sizeof buf)) > 0)
      if (::write(to, buf, static_cast<size_t>(n)) != n) break;
    ::shutdown(to, SHUT_WR);
  }
  void serve() {
    for (;;) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      int up = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un a = address(target_);
      if (::connect(up, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(c);
        ::close(up);
        continue;
      }
      std::thread([c, up] {
        std::thread back([c, up] { copy(up, c); });
        copy(c, up);
        back.join();
        ::close(c);
        ::close(up);
      }).detach();
    }
  }
  fs::path path_;
  std::string target_;
  int fd_ = -1;
  std::thread thread_;
};

// A folder the test user can reach, removed at the end.
struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/twk-ssh-XXXXXX";
    path = mkdtemp(tmpl);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                              fs::perms::group_read | fs::perms::others_read);
  }
  ~TempDir() { fs::remove_all(path); }
};

inline state::RemoteClientConfig remote_config(const SshPeer& peer, std::uint16_t port, state::Authentication auth) {
  state::RemoteClientConfig c;
  c.username = peer.user;
  c.address = peer.host;
  c.port = port;
  c.auth = std::move(auth);
  // The private dockerd's socket is not at the usual place.
  c.socket_path = peer.docker_sock;
  c.socket_path_explicit = true;
  return c;
}

inline state::Authentication password_auth(const std::string& password) {
  return state::Authentication::password(util::base64_encode(password));
}
inline state::Authentication key_auth(const std::string& key) {
  return state::Authentication::public_key(util::base64_encode(key));
}

}  // namespace ssh_test
