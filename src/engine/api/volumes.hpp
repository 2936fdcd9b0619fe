#pragma once
// The volume endpoints of the engine API: request builders and calls as in
// engine/api/containers.hpp. Calls throw EngineError.
#include "engine/models/volumes.hpp"
#include "engine/request.hpp"
#include "util/json_codec.hpp"

#include <boost/asio/awaitable.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Client;
}

namespace engine::api {

using FilterMap = std::map<std::string, std::vector<std::string>>;

// The one member of the list and prune options: the engine's filters.
struct ListVolumeOptions {
  Opt<FilterMap> filters;
};
TW_JSON_RECORD(ListVolumeOptions, (filters))

struct PruneVolumeOptions {
  Opt<FilterMap> filters;
};
TW_JSON_RECORD(PruneVolumeOptions, (filters))

struct CreateVolumeConfig {
  std::string name;
  Text driver;  // "local" when absent; "" is sent as it is
  TextMap driver_opts;
  TextMap labels;
};
TW_JSON_RECORD(CreateVolumeConfig, (name), (driver), (driver_opts), (labels))

struct RemoveVolumeConfig {
  Flag force;  // false when absent
};
TW_JSON_RECORD(RemoveVolumeConfig, (force))

// No options: no query. Options: `filters` as JSON text, "{}" when they hold none.
Query filters_query(const std::optional<FilterMap>* filters);

Request list_volumes_request(const std::optional<ListVolumeOptions>& options);
Request inspect_volume_request(std::string_view name);
Request create_volume_request(const CreateVolumeConfig& config);
// No options: no query; options: force=true|false.
Request remove_volume_request(std::string_view name, const std::optional<RemoveVolumeConfig>& options);
// POST /volumes/prune, filters as for the list.
Request prune_volumes_request(const std::optional<PruneVolumeOptions>& options = std::nullopt);

// The listed volumes (none when the engine sent null); warnings are dropped.
boost::asio::awaitable<std::vector<Volume>> list_volumes(Client& client, std::optional<ListVolumeOptions> options);
boost::asio::awaitable<Volume> inspect_volume(Client& client, std::string name);
boost::asio::awaitable<Volume> create_volume(Client& client, CreateVolumeConfig config);
boost::asio::awaitable<void> remove_volume(Client& client, std::string name, std::optional<RemoveVolumeConfig> options);
boost::asio::awaitable<VolumesPruneResponse> prune_volumes(Client& client,
                                                           std::optional<PruneVolumeOptions> options = std::nullopt);

}  // namespace engine::api
