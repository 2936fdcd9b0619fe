#include "commands/network.hpp"

#include "engine/api/containers.hpp"
#include "engine/api/networks.hpp"
#include "engine/client.hpp"
#include "state/app_state.hpp"
#include "state/with_engine.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <exception>
#include <map>

namespace commands {

namespace {

namespace api = engine::api;
namespace asio = boost::asio;
using boost::asio::awaitable;

std::string with_prefix(const engine::Text& address, const engine::Int& prefix) {
  if (!address || address->empty()) return {};
  return prefix ? *address + "/" + std::to_string(*prefix) : *address;
}

// Fills each network whose `Containers` the engine sent empty with the running containers
// whose endpoints name it, in the form inspecting the network gives.
void fill_containers(std::vector<engine::Network>& networks, const std::vector<engine::ContainerSummary>& running) {
  std::map<std::string, engine::Network*> unfilled;
  for (auto& network : networks)
    if (network.Id && network.Containers && network.Containers->empty()) unfilled[*network.Id] = &network;
  for (const auto& container : running) {
    if (!container.Id || !container.NetworkSettings || !container.NetworkSettings->Networks) continue;
    for (const auto& [name, endpoint] : *container.NetworkSettings->Networks) {
      auto found = endpoint.NetworkID ? unfilled.find(*endpoint.NetworkID) : unfilled.end();
      if (found == unfilled.end() || !endpoint.EndpointID || endpoint.EndpointID->empty()) continue;
      engine::NetworkContainer entry;
      if (container.Names && !container.Names->empty()) entry.Name = container.Names->front();
      entry.EndpointID = endpoint.EndpointID;
      entry.MacAddress = endpoint.MacAddress.value_or("");
      entry.IPv4Address = with_prefix(endpoint.IPAddress, endpoint.IPPrefixLen);
      entry.IPv6Address = with_prefix(endpoint.GlobalIPv6Address, endpoint.GlobalIPv6PrefixLen);
      (*found->second->Containers)[*container.Id] = std::move(entry);
    }
  }
}

// The engine's network list leaves every network's `Containers` empty (only inspecting one
// network fills it), yet the Networks page counts a network's containers from it and offers
// disconnecting only where there are some: one list of the running containers fills it in.
// Both requests go out together (the engine answers them side by side); the containers'
// answer, or its failure, counts only when a network needs it, and a failed network list
// is what the call reports.
awaitable<std::vector<engine::Network>> list_networks(engine::Client& client,
                                                      std::optional<api::ListNetworkOptions> options) {
  auto ex = co_await asio::this_coro::executor;
  auto listed = asio::co_spawn(ex, api::list_networks(client, std::move(options)), asio::deferred);
  auto running = asio::co_spawn(ex, api::list_running_containers(client), asio::deferred);
  auto group = asio::experimental::make_parallel_group(std::move(listed), std::move(running));
  auto results = co_await group.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  if (auto failed = std::get<1>(results)) std::rethrow_exception(failed);
  auto& networks = std::get<2>(results);
  const bool unfilled = std::any_of(networks.begin(), networks.end(),
                                    [](const engine::Network& n) { return n.Containers && n.Containers->empty(); });
  if (unfilled) {
    if (auto failed = std::get<3>(results)) std::rethrow_exception(failed);
    fill_containers(networks, std::get<4>(results));
  }
  co_return std::move(networks);
}

awaitable<void> connect(engine::Client& client, std::string id, api::ConnectNetworkConfig config) {
  auto endpoint = config.endpoint_config ? api::endpoint_settings(*config.endpoint_config) : engine::EndpointSettings{};
  co_await api::connect_network(client, std::move(id), std::move(config.container), std::move(endpoint));
}

}  // namespace

void register_network_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  using state::AppState;
  using state::with_engine;

  table.add_task("list_networks", params<std::optional<api::ListNetworkOptions>>("options"),
                 [](AppState& app, std::optional<api::ListNetworkOptions> options) {
                   return with_engine(app, list_networks, std::move(options));
                 });
  table.add_task("create_network", params<api::CreateNetworkConfig>("config"),
                 [](AppState& app, api::CreateNetworkConfig config) {
                   return with_engine(app, api::create_network, std::move(config));
                 });
  table.add_task("remove_network", params<std::string>("id"), [](AppState& app, std::string id) {
    return with_engine(app, api::remove_network, std::move(id));
  });
  table.add_task("inspect_network", params<std::string>("id"), [](AppState& app, std::string id) {
    return with_engine(app, api::inspect_network, std::move(id));
  });
  table.add_task("connect_container_to_network", params<std::string, api::ConnectNetworkConfig>("id", "config"),
                 [](AppState& app, std::string id, api::ConnectNetworkConfig config) {
                   return with_engine(app, connect, std::move(id), std::move(config));
                 });
  table.add_task("disconnect_container_from_network",
                 params<std::string, api::DisconnectNetworkConfig>("id", "config"),
                 [](AppState& app, std::string id, api::DisconnectNetworkConfig config) {
                   return with_engine(app, api::disconnect_network, std::move(id), std::move(config));
                 });
}

}  // namespace commands
