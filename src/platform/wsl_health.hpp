#pragma once
// What a health probe of the WSL distribution's engine finds (the probe is
// state::ping_wsl_daemon: it needs the engine's client to ask the engine).
#include "util/json_codec.hpp"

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
  // The engine answered its ping through 127.0.0.1:port.
  bool port_reachable = false;
  bool docker_info_ok = false;
  bool dockerd_running = false;
  // Absent exactly when healthy.
  std::optional<DaemonHealthReason> reason;
};

}  // namespace platform
