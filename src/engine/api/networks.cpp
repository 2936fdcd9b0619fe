#include "engine/api/networks.hpp"

#include "engine/client.hpp"
#include "engine/target.hpp"

namespace engine::api {

using boost::asio::awaitable;

Request connect_network_request(std::string_view network, std::string_view container_id,
                                const EndpointSettings& endpoint) {
  NetworkConnectRequest body{std::string(container_id), endpoint};
  return Request{.method = Method::post, .path = path({"networks", network, "connect"}), .body = json_codec::to_json(body)};
}

Request prune_networks_request() { return Request{.method = Method::post, .path = "/networks/prune"}; }

Request network_identities_request(const std::map<std::string, std::vector<std::string>>& filters) {
  Request r{.path = "/networks"};
  r.query.emplace_back("filters", util::dump_json(json_codec::to_json(filters)));
  return r;
}

Request remove_network_request(std::string_view network) {
  return Request{.method = Method::delete_, .path = path({"networks", network})};
}

awaitable<void> connect_network(Client& client, std::string network, std::string container_id,
                                EndpointSettings endpoint) {
  co_await client.request(connect_network_request(network, container_id, endpoint));
}

awaitable<NetworksPruneResponse> prune_networks(Client& client) {
  co_return read_model<NetworksPruneResponse>(co_await client.json(prune_networks_request()));
}

awaitable<std::vector<NetworkIdentity>> network_identities(Client& client,
                                                           std::map<std::string, std::vector<std::string>> filters) {
  co_return read_model<std::vector<NetworkIdentity>>(co_await client.json(network_identities_request(filters)));
}

awaitable<void> remove_network(Client& client, std::string network) {
  co_await client.request(remove_network_request(network));
}

}  // namespace engine::api
