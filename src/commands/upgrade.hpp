#pragma once
// Moving a container to a newer image: `upgrade_container` pulls the image
// (cancellable through `cancel_upgrade_container` until the pull ends), then
// replaces the container by one made from the new image with everything
// else carried over, reporting each stage on the page's channel.
//
// Two ways: the usual one stops the old container, gives it a backup name,
// creates and starts the new one under the old name and puts the old one
// back if that fails; for a container the engine deletes by itself
// (AutoRemove) the new one is created under a temporary name first, and the
// old one is recreated from what its inspect record said if the swap fails.
#include "dispatch/command_table.hpp"
#include "dispatch/result.hpp"
#include "engine/models/containers.hpp"
#include "registry/credentials.hpp"
#include "registry/image_pull.hpp"
#include "state/app_state.hpp"
#include "util/json_codec.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace commands {

enum class UpgradeStep { PullingImage, BackingUp, CreatingContainer, StartingContainer, Done, Error };
TW_JSON_ENUM(UpgradeStep, (PullingImage), (BackingUp), (CreatingContainer), (StartingContainer), (Done), (Error))

struct UpgradeProgress {
  UpgradeStep step = UpgradeStep::PullingImage;
  std::string message;
  std::optional<registry::PullProgress> pull_progress;  // written as null when absent
};
TW_JSON_RECORD(UpgradeProgress, (step), (message), (pull_progress))

struct UpgradeResult {
  std::string new_container_id;
  std::optional<std::string> backup_container_name;  // written as null when no backup remains
};
TW_JSON_RECORD(UpgradeResult, (new_container_id), (backup_container_name))

// What the upgrade takes from the old container, once, at its start.
struct OldContainer {
  std::string ref;  // as the caller named it; every call on the old container uses it
  std::string id;   // the engine's Id, to tell whether the old container still exists
  engine::ContainerConfig config;
  engine::HostConfig host_config;  // with its anonymous volumes carried (with_anonymous_volumes)
  engine::EndpointMap networks;
  std::optional<std::string> network_mode;
  std::string name;  // without leading "/"
  bool running = false;
  bool auto_remove = false;
  std::string image_id;  // the image it ran, to recreate it
};
OldContainer old_container_of(const engine::ContainerInspectResponse& inspect, std::string ref);

// `new_image`, else the image of the old configuration, else "".
std::string upgrade_target_image(const std::optional<std::string>& new_image, const engine::ContainerConfig& config);
// "{name}-bak-{local time as %Y%m%d%H%M%S}"
std::string backup_container_name(std::string_view name, std::chrono::system_clock::time_point when);
// "{name}-upgrade-tmp"
std::string temporary_container_name(std::string_view name);

// Sends one progress message; a failure to send is ignored.
void send_upgrade_progress(const dispatch::ChannelPtr& channel, UpgradeStep step, std::string message,
                           std::optional<registry::PullProgress> pull_progress = std::nullopt);

// The body of `upgrade_container`.
boost::asio::awaitable<dispatch::Result<UpgradeResult>> run_container_upgrade(
    const state::AppState& state, std::string container_id, std::optional<std::string> new_image, bool enable_backup,
    std::optional<registry::RegistryCredentialParams> credentials, dispatch::ChannelPtr channel);

// upgrade_container, cancel_upgrade_container.
void register_upgrade_commands(dispatch::CommandTable& table);

}  // namespace commands
