/*
 * Finds the path of a container engine's socket on a remote host. resolve_remote_socket connects,
 * logs in, wraps the session in a SessionRunner and turns connect, login and command errors into
 * DiscoveryError. find_engine_socket tests the explicit path, or builds a candidate list and
 * returns the first path that passes. It reaches the host only through RemoteCommandRunner, so the
 * search can run against another implementation of run_command.
 */
#include "forward/socket_discovery.hpp"

#include "forward/remote_command.hpp"
#include "forward/ssh_session.hpp"
#include "util/log.hpp"
#include "util/trim.hpp"

#include <fmt/format.h>

namespace forward {

namespace {

// With the variable unset this prints nothing and still exits with 0, which query_remote_value
// turns into none rather than an error.
constexpr const char* kRuntimeDirQuery = "printf '%s' \"$XDG_RUNTIME_DIR\"";
constexpr const char* kUserIdQuery = "id -u";

std::string_view preference_label(RuntimePreference p) {
  switch (p) {
    case RuntimePreference::docker: return "Docker";
    case RuntimePreference::podman: return "Podman";
    case RuntimePreference::automatic: break;
  }
  return "Auto";
}

// Holds references only, so the session and the settings must outlive it.
class SessionRunner : public RemoteCommandRunner {
 public:
  SessionRunner(SshSession& session, const ForwardSettings& settings) : session_(session), settings_(settings) {}
  std::string run_command(const std::string& command) override {
    return run_remote_command(session_, command, settings_);
  }

 private:
  SshSession& session_;
  const ForwardSettings& settings_;
};

}  // namespace

// The answer is the exit status of test, not its output: any status but 0 throws.
void RemoteCommandRunner::socket_exists(const std::string& path) { run_command("test -S " + shell_quote(path)); }

std::optional<std::string> query_remote_value(RemoteCommandRunner& runner, const std::string& command) {
  std::string out(util::trim_whitespace(runner.run_command(command)));
  if (out.empty()) return std::nullopt;
  return out;
}

// The runtime directory wins over the user id. Automatic with user id 1000 and no directory gives
// /var/run/docker.sock, /run/user/1000/podman/podman.sock and /run/podman/podman.sock, in that
// order; docker gives the first alone, podman the last two.
std::vector<std::string> remote_socket_candidates(RuntimePreference preference,
                                                  const std::optional<std::string>& runtime_dir,
                                                  const std::optional<std::string>& user_id) {
  std::optional<std::string> user_socket;
  std::string dir = runtime_dir ? std::string(util::trim_whitespace(*runtime_dir)) : std::string();
  std::string uid = user_id ? std::string(util::trim_whitespace(*user_id)) : std::string();
  if (!dir.empty()) {
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    user_socket = dir + "/podman/podman.sock";
  } else if (!uid.empty()) {
    user_socket = "/run/user/" + uid + "/podman/podman.sock";
  }
  std::vector<std::string> out;
  if (preference != RuntimePreference::podman) out.emplace_back(kDockerSocket);
  if (preference == RuntimePreference::docker) return out;
  if (user_socket) out.push_back(*user_socket);
  out.emplace_back(kPodmanSystemSocket);
  return out;
}

std::string find_engine_socket(RemoteCommandRunner& runner, const SshHost& host) {
  if (host.socket_path_explicit) {
    std::string path(util::trim_whitespace(host.socket_path));
    // Throws when the test fails, so an explicit path never falls back on other places.
    runner.socket_exists(path);
    return path;
  }
  std::optional<std::string> runtime_dir, user_id;
  if (host.runtime_preference != RuntimePreference::docker) {
    runtime_dir = query_remote_value(runner, kRuntimeDirQuery);
    // The user id is asked for only when the directory is blank, which saves a round trip.
    if (!runtime_dir) {
      try {
        user_id = query_remote_value(runner, kUserIdQuery);
      } catch (const RemoteCommandError&) {
        // Without a user id the user's own Podman socket is simply not a candidate.
      }
    }
  }
  for (const auto& candidate : remote_socket_candidates(host.runtime_preference, runtime_dir, user_id)) {
    // A command error, a timeout included, only rules out this candidate.
    try {
      runner.socket_exists(candidate);
      return candidate;
    } catch (const RemoteCommandError&) {
    }
  }
  throw DiscoveryError(fmt::format("failed to resolve remote socket for {} using {}", forward_client_key(host),
                                   preference_label(host.runtime_preference)));
}

std::string resolve_remote_socket(const SshHost& host, const ForwardSettings& settings) {
  // SshSession has no default constructor and no move assignment; the optional lets it be built
  // inside the try and used after it.
  std::optional<SshSession> session;
  try {
    session.emplace(SshSession::connect(host, settings));
  } catch (const ConnectError& e) {
    if (e.timed_out) {
      logging::error(kSshLog, "connect timeout while resolving remote socket");
      throw DiscoveryError("SSH connection timeout");
    }
    logging::error(kSshLog, "connect refuse while resolving remote socket: {}", e.what());
    throw DiscoveryError(e.what());
  }
  using Kind = LoginOutcome::Kind;
  const LoginOutcome login = session->login(host);
  switch (login.kind) {
    case Kind::accepted: break;
    case Kind::password_refused: throw DiscoveryError("Authentication (with password) failed");
    case Kind::password_error: throw DiscoveryError(fmt::format("Authentication (with password) failed: {}", login.detail));
    case Kind::key_undecodable: throw DiscoveryError(fmt::format("Failed to decode secret key: {}", login.detail));
    case Kind::key_refused: throw DiscoveryError("Authentication (with publickey) failed");
    case Kind::key_error: throw DiscoveryError(login.detail);
  }
  SessionRunner runner(*session, settings);
  try {
    // A DiscoveryError from the search is not a RemoteCommandError and passes through unchanged.
    return find_engine_socket(runner, host);
  } catch (const RemoteCommandError& e) {
    throw DiscoveryError(e.what());
  }
}

}  // namespace forward
