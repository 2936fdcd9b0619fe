/*
 * Declares the option records a caller fills in, the builders that turn them into requests and the
 * coroutines that send those. The records use their own lower-case field names; endpoint_settings
 * and network_create_body map them to the engine's models and settle what an absent field means.
 * Each record is followed by a TW_JSON_RECORD line that names its fields again, so a new field
 * belongs in both places and, to reach the engine, in the mapping function too.
 */
#pragma once
// The network endpoints of the engine API: request builders and calls as in
// engine/api/containers.hpp. Calls throw EngineError.
#include "engine/api/volumes.hpp"
#include "engine/models/networks.hpp"
#include "engine/request.hpp"
#include "util/json_codec.hpp"

#include <boost/asio/awaitable.hpp>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
// A forward declaration is enough, since the calls below take the client by reference only.
class Client;
}

namespace engine::api {

struct ListNetworkOptions {
  // Absent filters inside given options still send a query, with "{}" as its text; leaving out the
  // options altogether sends none.
  Opt<FilterMap> filters;
};
TW_JSON_RECORD(ListNetworkOptions, (filters))

struct IpamConfigEntry {
  // The four fields are handed to IpamPool by position in network_create_body, which has to be
  // kept in step when their order or number changes.
  Text subnet;
  Text ip_range;
  Text gateway;
  TextMap aux_address;
};
TW_JSON_RECORD(IpamConfigEntry, (subnet), (ip_range), (gateway), (aux_address))

struct IpamConfig {
  Text driver;
  // An absent list and an empty one are passed on as different things.
  Opt<std::vector<IpamConfigEntry>> config;
  TextMap options;
};
TW_JSON_RECORD(IpamConfig, (driver), (config), (options))

struct CreateNetworkConfig {
  // The only field a caller has to give; the others may be absent.
  std::string name;
  Text driver;  // "bridge" when absent; "" is sent as it is
  // This flag and the three after it are sent as false when absent.
  Flag internal;
  Flag attachable;
  Flag ingress;
  Flag enable_ipv6;
  Opt<IpamConfig> ipam;
  // Absent options and labels go out as empty maps, while those inside ipam are passed on as they
  // are.
  TextMap options;
  TextMap labels;
};
TW_JSON_RECORD(CreateNetworkConfig, (name), (driver), (internal), (attachable), (ingress), (enable_ipv6), (ipam),
               (options), (labels))

// The address a container asks for on the network (the engine's IPAMConfig).
struct EndpointIpamArgs {
  Text ipv4_address;
  Text ipv6_address;
  Texts link_local_ips;
};
TW_JSON_RECORD(EndpointIpamArgs, (ipv4_address), (ipv6_address), (link_local_ips))

struct EndpointConfig {
  Opt<EndpointIpamArgs> ipam_config;
  Texts links;
  Texts aliases;
  Text network_id;
  Text endpoint_id;
  Text gateway;
  Text ip_address;
  // No zero is filled in for an absent prefix length, so absent and 0 remain distinct.
  Int ip_prefix_len;
  Text ipv6_gateway;
  Text global_ipv6_address;
  Int global_ipv6_prefix_len;
  Text mac_address;
  TextMap driver_opts;
};
TW_JSON_RECORD(EndpointConfig, (ipam_config), (links), (aliases), (network_id), (endpoint_id), (gateway), (ip_address),
               (ip_prefix_len), (ipv6_gateway), (global_ipv6_address), (global_ipv6_prefix_len), (mac_address),
               (driver_opts))

struct ConnectNetworkConfig {
  std::string container;
  // connect_network takes EndpointSettings, not this record; endpoint_settings makes the one from
  // the other.
  Opt<EndpointConfig> endpoint_config;
};
TW_JSON_RECORD(ConnectNetworkConfig, (container), (endpoint_config))

struct DisconnectNetworkConfig {
  std::string container;
  Flag force;  // false when absent
};
TW_JSON_RECORD(DisconnectNetworkConfig, (container), (force))

// The engine's endpoint settings for the given fields, each only when given.
EndpointSettings endpoint_settings(const EndpointConfig& config);
// Fills in the defaults ("bridge", false, empty maps) and asks the engine to refuse a name already
// in use.
NetworkCreateBody network_create_body(const CreateNetworkConfig& config);

Request list_networks_request(const std::optional<ListNetworkOptions>& options);
Request inspect_network_request(std::string_view network);
Request remove_network_request(std::string_view network);
Request create_network_request(const CreateNetworkConfig& config);
// POST /networks/{network}/connect with the container and its endpoint settings.
Request connect_network_request(std::string_view network, std::string_view container_id,
                                const EndpointSettings& endpoint);
Request disconnect_network_request(std::string_view network, const DisconnectNetworkConfig& config);
// POST /networks/prune
Request prune_networks_request();

boost::asio::awaitable<std::vector<Network>> list_networks(Client& client, std::optional<ListNetworkOptions> options);
boost::asio::awaitable<Network> inspect_network(Client& client, std::string network);
boost::asio::awaitable<void> remove_network(Client& client, std::string network);
boost::asio::awaitable<NetworkCreateResponse> create_network(Client& client, CreateNetworkConfig config);
boost::asio::awaitable<void> connect_network(Client& client, std::string network, std::string container_id,
                                             EndpointSettings endpoint);
boost::asio::awaitable<void> disconnect_network(Client& client, std::string network, DisconnectNetworkConfig config);
boost::asio::awaitable<NetworksPruneResponse> prune_networks(Client& client);

}  // namespace engine::api
