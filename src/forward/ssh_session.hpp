#pragma once
// One SSH client session on libssh. A session and its channels are used only
// by the thread that opened it (a forward's own thread, or the blocking-pool
// call of a discovery), never by the runtime's worker.
//
// Every session is opened with the same settings: the algorithm lists below
// in order of preference, re-keying after 2^30 bytes either way or an hour, no
// keepalives of its own (libssh answers the server's keepalive probes), TCP
// no-delay off, nothing read from ~/.ssh/config. libssh 0.10 offers neither
// mlkem768x25519-sha256 nor the group15/group17 exchanges, nor settings for
// the group-exchange sizes, the channel window or the packet size: it uses its
// own. The server's host key is checked against the recorded keys before
// connect returns, so no login is ever tried on a refused server.
#include "forward/known_hosts.hpp"
#include "forward/settings.hpp"
#include "forward/ssh_host.hpp"

#include <libssh/libssh.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace forward {

// The log target of the SSH side: sessions, socket discovery and the forward's own thread.
inline constexpr std::string_view kSshLog = "forward::ssh";

// The connect step failed: timed out, refused, unresolved, or the host key was refused.
struct ConnectError : std::runtime_error {
  ConnectError(bool timed_out, const std::string& text) : std::runtime_error(text), timed_out(timed_out) {}
  bool timed_out;
};

struct LoginOutcome {
  enum class Kind {
    accepted,
    password_refused,
    password_error,  // the library call failed (detail: its text)
    key_undecodable, // detail: why
    key_refused,
    key_error,       // the library call failed (detail: its text)
  };
  Kind kind = Kind::accepted;
  std::string detail;
};

class SshSession {
 public:
  // Connects within settings.connect_timeout and checks the host key.
  // Throws ConnectError.
  static SshSession connect(const SshHost& host, const ForwardSettings& settings);

  SshSession(SshSession&& other) noexcept : session_(std::exchange(other.session_, nullptr)) {}
  SshSession& operator=(SshSession&&) = delete;
  ~SshSession();

  // Logs in by the host's method; each library call is limited by
  // settings.operation_timeout.
  LoginOutcome login(const SshHost& host);

  ssh_session raw() const { return session_; }
  std::string last_error() const;

 private:
  explicit SshSession(ssh_session s) : session_(s) {}
  ssh_session session_ = nullptr;
};

// "SHA256:…" of a public key; empty when the key cannot be read.
std::string key_fingerprint(const HostKey& key);

}  // namespace forward
