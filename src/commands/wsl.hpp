#pragma once
// The application's own engine in its WSL distribution, as the window drives
// it: detection, the distribution's import, provisioning and removal, the
// daemon's status and the distribution's resource usage.
#include "dispatch/command_table.hpp"
#include "platform/wsl_health.hpp"
#include "util/json_codec.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace commands {

struct DaemonStatus {
  bool dockerd_running = false;
  bool socat_running = false;
  std::optional<std::uint16_t> port;
  bool healthy = false;
  std::optional<platform::DaemonHealthReason> health_reason;
  std::string daemon_state;
};
TW_JSON_RECORD(DaemonStatus, (dockerd_running, "dockerdRunning"), (socat_running, "socatRunning"), (port),
               (healthy), (health_reason, "healthReason"), (daemon_state, "daemonState"))

struct WslProcessInfo {
  std::string name;
  std::string pid;
  std::string memory_kb;
};
TW_JSON_RECORD(WslProcessInfo, (name), (pid), (memory_kb, "memoryKb"))

struct WslResourceUsage {
  std::uint64_t memory_total_mb = 0;
  std::uint64_t memory_used_mb = 0;
  std::string disk_total = "0";
  std::string disk_used = "0";
  std::string disk_usage_percent = "0%";
  std::vector<WslProcessInfo> processes;
};
TW_JSON_RECORD(WslResourceUsage, (memory_total_mb, "memoryTotalMb"), (memory_used_mb, "memoryUsedMb"),
               (disk_total, "diskTotal"), (disk_used, "diskUsed"), (disk_usage_percent, "diskUsagePercent"),
               (processes))

// The report of the resource script (memory, disk and process sections after
// their markers) as a record; what does not fit leaves the defaults.
WslResourceUsage parse_wsl_resource_usage(std::string_view text);

void register_wsl_commands(dispatch::CommandTable& table);

}  // namespace commands
