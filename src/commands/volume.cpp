/*
 * Registers five volume commands, each a lambda that passes one engine coroutine and the caller's
 * arguments to with_engine. Listing, inspecting and creating use the api functions directly.
 * Removing and pruning go through two local coroutines first, which drop the engine's reply or
 * reshape it for the page.
 */
#include "commands/volume.hpp"

#include "engine/api/volumes.hpp"
#include "engine/client.hpp"
#include "state/app_state.hpp"
#include "state/with_engine.hpp"

namespace commands {

namespace {

namespace api = engine::api;
using boost::asio::awaitable;

// Name and options are taken by value, so they live in the coroutine's frame until they are moved
// into the request. The reply is awaited but not returned: success carries no data.
awaitable<void> remove_volume(engine::Client& client, std::string name, std::optional<api::RemoveVolumeConfig> options) {
  co_await api::remove_volume(client, std::move(name), std::move(options));
}

awaitable<VolumePruneResult> prune_volumes(engine::Client& client, std::optional<api::PruneVolumeOptions> options) {
  auto reply = co_await api::prune_volumes(client, std::move(options));
  // Either field may be absent from the reply; the page still gets an empty list and 0 instead of
  // null.
  co_return VolumePruneResult{reply.VolumesDeleted.value_or(std::vector<std::string>{}),
                              reply.SpaceReclaimed.value_or(0)};
}

}  // namespace

void register_volume_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  using state::AppState;
  using state::with_engine;

  table.add_task("list_volumes", params<std::optional<api::ListVolumeOptions>>("options"),
                 [](AppState& app, std::optional<api::ListVolumeOptions> options) {
                   return with_engine(app, api::list_volumes, std::move(options));
                 });
  table.add_task("inspect_volume", params<std::string>("name"), [](AppState& app, std::string name) {
    return with_engine(app, api::inspect_volume, std::move(name));
  });
  table.add_task("create_volume", params<api::CreateVolumeConfig>("config"),
                 [](AppState& app, api::CreateVolumeConfig config) {
                   return with_engine(app, api::create_volume, std::move(config));
                 });
  // The quoted names stand in the order of the lambda's parameters after `app`: "name" belongs to
  // the string, "options" to the config. Both lists have to change together.
  table.add_task("remove_volume", params<std::string, std::optional<api::RemoveVolumeConfig>>("name", "options"),
                 [](AppState& app, std::string name, std::optional<api::RemoveVolumeConfig> options) {
                   return with_engine(app, remove_volume, std::move(name), std::move(options));
                 });
  table.add_task("prune_volumes", params<std::optional<api::PruneVolumeOptions>>("options"),
                 [](AppState& app, std::optional<api::PruneVolumeOptions> options) {
                   return with_engine(app, prune_volumes, std::move(options));
                 });
}

}  // namespace commands
