#pragma once
// The container endpoints of the engine API, one function per endpoint: a
// pure request builder (what reaches the engine for each argument can be
// checked without one) and the call, which sends it and reads the reply into
// its model. Calls throw EngineError, as the client does.
#include "engine/models/containers.hpp"
#include "engine/models/stats.hpp"
#include "engine/request.hpp"
#include "util/json_codec.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Client;
}

namespace engine::api {

struct ListContainersOptions {
  std::optional<bool> all;
  std::optional<std::int64_t> limit;
  std::optional<bool> size;
  std::optional<std::map<std::string, std::vector<std::string>>> filters;
};
TW_JSON_RECORD(ListContainersOptions, (all), (limit), (size), (filters))

struct RemoveContainerOptions {
  bool v = false;
  bool force = false;
  std::optional<bool> link;
};
TW_JSON_RECORD(RemoveContainerOptions, (v), (force), (link))

struct CreateContainerParams {
  std::string name;
  std::optional<std::string> platform;
};
TW_JSON_RECORD(CreateContainerParams, (name), (platform))

struct CommitContainerParams {
  std::optional<std::string> repo;
  std::optional<std::string> tag;
  std::optional<std::string> comment;
  std::optional<std::string> author;
  std::optional<bool> pause;
};
TW_JSON_RECORD(CommitContainerParams, (repo), (tag), (comment), (author), (pause))

// The name without any of its leading "/" ("//web" and "/web" give "web").
std::string strip_leading_slashes(std::string_view name);

// --- requests -------------------------------------------------------------------

// No options: no query. Options: all, [limit,] size, filters (compact JSON).
Request list_containers_request(const std::optional<ListContainersOptions>& options);
// {all: false, size: false, filters: {}}: the running containers.
Request running_containers_request();

Request start_container_request(std::string_view name);
Request stop_container_request(std::string_view name, std::optional<std::int64_t> timeout);
Request restart_container_request(std::string_view name, std::optional<std::int64_t> timeout);
Request pause_container_request(std::string_view name);
Request unpause_container_request(std::string_view name);
Request remove_container_request(std::string_view name, const std::optional<RemoveContainerOptions>& options);
Request rename_container_request(std::string_view name, std::string new_name);
Request inspect_container_request(std::string_view name);
Request create_container_request(const CreateContainerParams& params, const ContainerCreateBody& body);
Request commit_container_request(std::string_view container, const CommitContainerParams& options);
// GET /containers/{id}/top?ps_args=aux
Request container_top_request(std::string_view container);
// GET /containers/{id}/stats?stream=false&one-shot=false: one complete reading.
Request container_stats_request(std::string_view id);
// POST /containers/prune
Request prune_containers_request();

// --- calls --------------------------------------------------------------------------

// The engine's list with every name stripped of its leading "/".
boost::asio::awaitable<std::vector<ContainerSummary>> list_containers(Client& client,
                                                                      std::optional<ListContainersOptions> options);
// list_containers with running_containers_request's options.
boost::asio::awaitable<std::vector<ContainerSummary>> list_running_containers(Client& client);

boost::asio::awaitable<void> start_container(Client& client, std::string name);
boost::asio::awaitable<void> stop_container(Client& client, std::string name, std::optional<std::int64_t> timeout);
boost::asio::awaitable<void> restart_container(Client& client, std::string name, std::optional<std::int64_t> timeout);
boost::asio::awaitable<void> pause_container(Client& client, std::string name);
boost::asio::awaitable<void> unpause_container(Client& client, std::string name);
boost::asio::awaitable<void> remove_container(Client& client, std::string name,
                                              std::optional<RemoveContainerOptions> options);
boost::asio::awaitable<void> rename_container(Client& client, std::string name, std::string new_name);

boost::asio::awaitable<ContainerInspectResponse> inspect_container(Client& client, std::string name);
// The engine's reply as it came, also one without an Id.
boost::asio::awaitable<ContainerCreateResponse> create_container(Client& client, CreateContainerParams params,
                                                                 ContainerCreateBody body);
boost::asio::awaitable<IdResponse> commit_container(Client& client, std::string name, CommitContainerParams options);
boost::asio::awaitable<ContainerTopResponse> container_top(Client& client, std::string id);
boost::asio::awaitable<ContainerStatsResponse> container_stats(Client& client, std::string id);
// The same reading, with only the members a resource summary reads.
boost::asio::awaitable<ContainerStatsFigures> container_stats_figures(Client& client, std::string id);
boost::asio::awaitable<ContainersPruneResponse> prune_containers(Client& client);

}  // namespace engine::api
