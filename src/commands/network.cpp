#include "commands/network.hpp"

#include "engine/api/networks.hpp"
#include "engine/client.hpp"
#include "state/app_state.hpp"
#include "state/with_engine.hpp"

namespace commands {

namespace {

namespace api = engine::api;
using boost::asio::awaitable;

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
                   return with_engine(app, api::list_networks, std::move(options));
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
