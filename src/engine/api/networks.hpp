#pragma once
// The network endpoints of the engine API: request builders and calls as in
// engine/api/containers.hpp. Calls throw EngineError.
#include "engine/models/network_identity.hpp"
#include "engine/models/networks.hpp"
#include "engine/request.hpp"

#include <boost/asio/awaitable.hpp>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Client;
}

namespace engine::api {

// POST /networks/{network}/connect with the container and its endpoint settings.
Request connect_network_request(std::string_view network, std::string_view container_id,
                                const EndpointSettings& endpoint);
// POST /networks/prune
Request prune_networks_request();
// GET /networks with `filters` (compact JSON).
Request network_identities_request(const std::map<std::string, std::vector<std::string>>& filters);
// DELETE /networks/{network}
Request remove_network_request(std::string_view network);

boost::asio::awaitable<void> connect_network(Client& client, std::string network, std::string container_id,
                                             EndpointSettings endpoint);
boost::asio::awaitable<NetworksPruneResponse> prune_networks(Client& client);
boost::asio::awaitable<std::vector<NetworkIdentity>> network_identities(
    Client& client, std::map<std::string, std::vector<std::string>> filters);
boost::asio::awaitable<void> remove_network(Client& client, std::string network);

}  // namespace engine::api
