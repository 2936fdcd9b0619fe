#pragma once
// Whether the engine of the WSL distribution can really be used from here:
// the distribution runs, its relay's port answers on 127.0.0.1, `docker info`
// works inside it (within 2 s) and a process named dockerd runs there.
#include "util/json_codec.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

enum class DaemonHealthReason : std::uint8_t { PingFailed, DockerInfoFailed, ProcessMissing, Timeout, VmStopped };
TW_JSON_ENUM(DaemonHealthReason, (PingFailed, "pingFailed"), (DockerInfoFailed, "dockerInfoFailed"),
             (ProcessMissing, "processMissing"), (Timeout, "timeout"), (VmStopped, "vmStopped"))

// The value's name ("PingFailed"), as log lines write it.
std::string_view reason_name(DaemonHealthReason reason);

struct DaemonHealth {
  bool healthy = false;
  bool port_reachable = false;
  bool docker_info_ok = false;
  bool dockerd_running = false;
  // Absent exactly when healthy.
  std::optional<DaemonHealthReason> reason;
};

// The checks one after another, each only when the one before allows; the
// first failing reason is given. Never fails.
boost::asio::awaitable<DaemonHealth> ping_wsl_daemon(std::uint16_t port);

}  // namespace platform
