#pragma once
// The container module: listing, the lifecycle commands, inspect, creation
// and commit. Each command takes the engine client of the current connection,
// sends one request and answers with null or the engine's record read through
// its typed model; engine failures become DockerApiError.
//
// The request builders are pure, so what reaches the engine for each argument
// can be checked without one.
#include "dispatch/command_table.hpp"
#include "engine/client.hpp"
#include "engine/models_container.hpp"
#include "engine/request.hpp"
#include "state/client_registry.hpp"
#include "util/json_codec.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace commands {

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
engine::Request list_containers_request(const std::optional<ListContainersOptions>& options);
// {all: false, size: false, filters: {}}: the running containers.
engine::Request running_containers_request();

engine::Request start_container_request(std::string_view name);
engine::Request stop_container_request(std::string_view name, std::optional<std::int64_t> timeout);
engine::Request restart_container_request(std::string_view name, std::optional<std::int64_t> timeout);
engine::Request pause_container_request(std::string_view name);
engine::Request unpause_container_request(std::string_view name);
engine::Request remove_container_request(std::string_view name, const std::optional<RemoveContainerOptions>& options);
engine::Request rename_container_request(std::string_view name, std::string new_name);
engine::Request inspect_container_request(std::string_view name);
engine::Request create_container_request(const CreateContainerParams& params, const engine::ContainerCreateBody& body);
engine::Request commit_container_request(std::string_view container, const CommitContainerParams& options);

// --- operations other modules use (they throw engine::EngineError) ----------------

// The engine's list with every name stripped of its leading "/".
boost::asio::awaitable<std::vector<engine::ContainerSummary>> list_containers(
    engine::Client& client, std::optional<ListContainersOptions> options);
boost::asio::awaitable<engine::ContainerInspectResponse> inspect_container(engine::Client& client,
                                                                           std::string name);
// The engine's reply; one without an Id is a protocol error.
boost::asio::awaitable<engine::ContainerCreateResponse> create_container(engine::Client& client,
                                                                         CreateContainerParams params,
                                                                         engine::ContainerCreateBody body);

// On the engine of the current connection: a failure to get its client is
// returned unchanged, an engine failure becomes DockerApiError.
// The reply is read into the model T.
template <class T>
boost::asio::awaitable<dispatch::Result<T>> request_model(const state::AppState& app, engine::Request request) {
  auto client = co_await state::get_docker_client(app);
  if (!client) co_return std::move(client.error());
  try {
    co_return engine::read_model<T>(co_await client.value()->json(std::move(request)));
  } catch (const engine::EngineError& e) {
    co_return state::docker_api_error(e);
  }
}
// The reply carries nothing the caller needs.
boost::asio::awaitable<dispatch::Result<void>> request_only(const state::AppState& app, engine::Request request);

// list_container, start_container, stop_container, restart_container,
// pause_container, unpause_container, remove_container, rename_container,
// inspect_container_config, create_container, commit_container.
void register_container_commands(dispatch::CommandTable& table);

}  // namespace commands
