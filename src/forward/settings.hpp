#pragma once
// The limits and files every SSH session of the library works with. One set
// for the process; tests shorten the limits and point the host-key file into
// their own folder.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>

namespace forward {

struct ForwardSettings {
  // TCP connection, protocol set-up and the first key exchange.
  std::chrono::milliseconds connect_timeout{30'000};
  // Each blocking step after the connection: the login, one remote command.
  std::chrono::milliseconds operation_timeout{30'000};
  // The test channel to the engine socket before a forward reports forwarding.
  std::chrono::milliseconds verify_timeout{5'000};
  // The channel of one forwarded local connection.
  std::chrono::milliseconds channel_open_timeout{10'000};
  // A remote command whose output grows past this fails.
  std::size_t max_command_output = 64 * 1024;
  // The recorded host keys (OpenSSH known_hosts format); none: the
  // application data folder's "known_hosts".
  std::optional<std::filesystem::path> known_hosts;
  // TCP_NODELAY on the SSH connection: small requests go out at once instead of
  // waiting for the ACK of the previous segment.
  bool no_delay = true;
};

ForwardSettings settings();
void set_settings(ForwardSettings settings);

// Where host keys are recorded with these settings; none when no data folder is known.
std::optional<std::filesystem::path> known_hosts_file(const ForwardSettings& settings);

}  // namespace forward
