#pragma once
// Where the engine listens on an SSH host: a short session of its own logs in,
// asks the host's shell for the runtime directory or the user id when the
// preference needs them, and tests candidate socket paths with `test -S`.
// Nothing is kept between calls.
#include "forward/settings.hpp"
#include "forward/ssh_host.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace forward {

// Every failure of a discovery; its text is what the caller shows.
struct DiscoveryError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What discovery asks of a logged-in session.
class RemoteCommandRunner {
 public:
  virtual ~RemoteCommandRunner() = default;
  // The command's standard output; throws RemoteCommandError.
  virtual std::string run_command(const std::string& command) = 0;
  // `test -S 'path'`; throws RemoteCommandError when it fails.
  void socket_exists(const std::string& path);
};

// The output trimmed; none when nothing is left.
std::optional<std::string> query_remote_value(RemoteCommandRunner& runner, const std::string& command);

std::vector<std::string> remote_socket_candidates(RuntimePreference preference,
                                                  const std::optional<std::string>& runtime_dir,
                                                  const std::optional<std::string>& user_id);

// Steps after the login: the explicit path alone, or the preference's
// candidates in order; throws DiscoveryError or RemoteCommandError.
std::string find_engine_socket(RemoteCommandRunner& runner, const SshHost& host);

// Connects, logs in and finds the socket; blocking (run it off the runtime's
// worker). Throws DiscoveryError.
std::string resolve_remote_socket(const SshHost& host, const ForwardSettings& settings);

}  // namespace forward
