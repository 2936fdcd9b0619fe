#pragma once
// How far the machine is prepared for the application's own engine: whether
// WSL answers, the virtual machine service exists, the distribution exists
// and runs, and its engine runs. Reads exit codes and a little text; changes
// nothing.
#include "platform/wsl.hpp"
#include "util/json_codec.hpp"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct WslDetectResult {
  bool wsl_installed = false;
  bool vm_platform_enabled = false;
  bool distro_exists = false;
  bool distro_running = false;
  bool dockerd_running = false;
  std::optional<std::string> docker_version;
};
TW_JSON_RECORD(WslDetectResult, (wsl_installed, "wslInstalled"), (vm_platform_enabled, "vmPlatformEnabled"),
               (distro_exists, "distroExists"), (distro_running, "distroRunning"),
               (dockerd_running, "dockerdRunning"), (docker_version, "dockerVersion"))

// The limit of each probe of WSL and of the service.
inline constexpr std::chrono::seconds kWslProbeLimit{3};

// Whether the quiet listing ("wsl -l -q") has a line that is the
// distribution's name, letter case aside.
bool listing_names_distribution(std::string_view decoded_listing);
// Whether the verbose listing ("wsl -l -v") has a line naming the
// distribution and "running" (both compared in lower case).
bool listing_shows_distribution_running(std::string_view decoded_listing);

boost::asio::awaitable<bool> distro_exists();
boost::asio::awaitable<bool> distro_running();

// The probes in order, each only as far as the one before allows: WSL's
// status and the service query always, then the distribution, whether it
// runs, dockerd inside it and the engine's version. Never fails.
boost::asio::awaitable<WslDetectResult> detect_wsl_environment();

// Whether a `docker` program answers "--version": inside the distribution
// when `inside_distribution`, on this machine otherwise.
boost::asio::awaitable<bool> docker_cli_available(bool inside_distribution);

}  // namespace platform
