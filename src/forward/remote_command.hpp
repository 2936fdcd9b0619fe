#pragma once
// One shell command on an SSH host over a session channel of its own, and the
// texts its outcome is reported with. Output is collected whole: the commands
// run here print a line at most, so more than the settings' limit (64 KiB)
// fails the command instead of growing without bound.
#include "forward/settings.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace forward {

class SshSession;

struct RemoteCommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ExitSignal {
  std::string name;  // as received, without "SIG"
  bool core_dumped = false;
  std::string message;
};

// What a finished command left: its output, and how it ended.
struct RemoteCommandOutput {
  std::string stdout_bytes;
  std::string stderr_bytes;
  std::optional<std::uint32_t> exit_status;
  std::optional<ExitSignal> exit_signal;
};

// The command's standard output after exit status 0; otherwise throws
// RemoteCommandError with the text that names the command and the outcome.
std::string remote_command_result(std::string_view command, const RemoteCommandOutput& output);

// The text quoted as one POSIX shell word: 'it'"'"'s'.
std::string shell_quote(std::string_view text);

// Runs the command; throws RemoteCommandError.
std::string run_remote_command(SshSession& session, const std::string& command, const ForwardSettings& settings);

}  // namespace forward
