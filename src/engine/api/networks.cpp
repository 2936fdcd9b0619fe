/*
 * Turns the caller's network options into engine requests and sends them through a Client. Each
 * call has its own builder, a plain function that does no I/O, so path, query and body are settled
 * before the coroutine touches the connection. Where the engine answers with a record, the call
 * goes through request_model; connect, disconnect and remove await client.request and drop the
 * reply. The calls take their strings and options by value, since a coroutine frame must own what
 * it uses after it suspends.
 */
#include "engine/api/networks.hpp"

#include "engine/client.hpp"
#include "engine/model_reply.hpp"
#include "engine/target.hpp"

namespace engine::api {

using boost::asio::awaitable;

EndpointSettings endpoint_settings(const EndpointConfig& c) {
  EndpointSettings out;
  // Without ipam_config the member stays as default-constructed, so the engine can tell "no wish"
  // from a wish with empty fields. The three values are given by position and must follow the
  // member order of EndpointIpamConfig.
  if (c.ipam_config)
    out.IPAMConfig = EndpointIpamConfig{c.ipam_config->ipv4_address, c.ipam_config->ipv6_address,
                                        c.ipam_config->link_local_ips};
  out.Links = c.links;
  out.MacAddress = c.mac_address;
  out.Aliases = c.aliases;
  out.DriverOpts = c.driver_opts;
  out.NetworkID = c.network_id;
  out.EndpointID = c.endpoint_id;
  out.Gateway = c.gateway;
  out.IPAddress = c.ip_address;
  out.IPPrefixLen = c.ip_prefix_len;
  out.IPv6Gateway = c.ipv6_gateway;
  out.GlobalIPv6Address = c.global_ipv6_address;
  out.GlobalIPv6PrefixLen = c.global_ipv6_prefix_len;
  return out;
}

NetworkCreateBody network_create_body(const CreateNetworkConfig& c) {
  NetworkCreateBody body;
  body.Name = c.name;
  // Without it the engine makes a second network of a taken name (saying so
  // only in Warning), and every later call by that name is ambiguous.
  body.CheckDuplicate = true;
  body.Driver = c.driver.value_or("bridge");
  // An absent flag is written out as false, so absent and false give the same body.
  body.Internal = c.internal.value_or(false);
  body.Attachable = c.attachable.value_or(false);
  body.Ingress = c.ingress.value_or(false);
  if (c.ipam) {
    // Unlike the network's own driver, the IPAM driver gets no default here: an absent one is
    // passed on as absent.
    body.IPAM.Driver = c.ipam->driver;
    body.IPAM.Options = c.ipam->options;
    if (c.ipam->config) {
      // The list is created before the loop so that a given but empty config stays an empty list
      // instead of turning into an absent one.
      body.IPAM.Config.emplace();
      for (const auto& e : *c.ipam->config) body.IPAM.Config->push_back(IpamPool{e.subnet, e.ip_range, e.gateway, e.aux_address});
    }
  }
  body.EnableIPv6 = c.enable_ipv6.value_or(false);
  body.Options = c.options.value_or(std::map<std::string, std::string>{});
  body.Labels = c.labels.value_or(std::map<std::string, std::string>{});
  return body;
}

Request list_networks_request(const std::optional<ListNetworkOptions>& options) {
  // The inner optional goes by pointer to keep three cases apart: null for no options, a pointer
  // to an empty optional for options without filters, and a pointer to a filled one.
  return Request{.path = "/networks", .query = filters_query(options ? &options->filters : nullptr)};
}

Request inspect_network_request(std::string_view network) { return Request{.path = path({"networks", network})}; }

Request remove_network_request(std::string_view network) {
  return Request{.method = Method::delete_, .path = path({"networks", network})};
}

Request create_network_request(const CreateNetworkConfig& config) {
  return Request{.method = Method::post, .path = "/networks/create",
                 .body = json_codec::to_json(network_create_body(config))};
}

Request connect_network_request(std::string_view network, std::string_view container_id,
                                const EndpointSettings& endpoint) {
  // The body owns a copy of the id; the view need only live until the builder returns.
  NetworkConnectRequest body{std::string(container_id), endpoint};
  return Request{.method = Method::post, .path = path({"networks", network, "connect"}), .body = json_codec::to_json(body)};
}

Request disconnect_network_request(std::string_view network, const DisconnectNetworkConfig& config) {
  NetworkDisconnectRequest body{config.container, config.force.value_or(false)};
  return Request{.method = Method::post, .path = path({"networks", network, "disconnect"}),
                 .body = json_codec::to_json(body)};
}

Request prune_networks_request() { return Request{.method = Method::post, .path = "/networks/prune"}; }

awaitable<std::vector<Network>> list_networks(Client& client, std::optional<ListNetworkOptions> options) {
  co_return co_await request_model<std::vector<Network>>(client, list_networks_request(options));
}

// The string is a parameter by value because the builder's view points into it and the caller's
// own string may be gone once the coroutine runs.
awaitable<Network> inspect_network(Client& client, std::string network) {
  co_return co_await request_model<Network>(client, inspect_network_request(network));
}

awaitable<void> remove_network(Client& client, std::string network) {
  co_await client.request(remove_network_request(network));
}

awaitable<NetworkCreateResponse> create_network(Client& client, CreateNetworkConfig config) {
  co_return co_await request_model<NetworkCreateResponse>(client, create_network_request(config));
}

awaitable<void> connect_network(Client& client, std::string network, std::string container_id,
                                EndpointSettings endpoint) {
  // The reply carries nothing the caller needs; a status other than success has already been
  // thrown by Client::request.
  co_await client.request(connect_network_request(network, container_id, endpoint));
}

awaitable<void> disconnect_network(Client& client, std::string network, DisconnectNetworkConfig config) {
  co_await client.request(disconnect_network_request(network, config));
}

awaitable<NetworksPruneResponse> prune_networks(Client& client) {
  co_return co_await request_model<NetworksPruneResponse>(client, prune_networks_request());
}

}  // namespace engine::api
