#pragma once
// Typed records of the engine API for networks: a container's endpoint on a
// network, the networks joined at creation, and the network endpoints' replies.
#include "engine/models/common.hpp"

namespace engine {

struct EndpointIpamConfig {
  Text IPv4Address;
  Text IPv6Address;
  Texts LinkLocalIPs;
};
TW_JSON_RECORD_SKIP_ABSENT(EndpointIpamConfig, (IPv4Address), (IPv6Address), (LinkLocalIPs))

struct EndpointSettings {
  Opt<EndpointIpamConfig> IPAMConfig;
  Texts Links;
  Text MacAddress;
  Texts Aliases;
  TextMap DriverOpts;
  Text NetworkID;
  Text EndpointID;
  Text Gateway;
  Text IPAddress;
  Int IPPrefixLen;
  Text IPv6Gateway;
  Text GlobalIPv6Address;
  Int GlobalIPv6PrefixLen;
  Texts DNSNames;
};
TW_JSON_RECORD_SKIP_ABSENT(EndpointSettings, (IPAMConfig), (Links), (MacAddress), (Aliases), (DriverOpts),
                           (NetworkID), (EndpointID), (Gateway), (IPAddress), (IPPrefixLen), (IPv6Gateway),
                           (GlobalIPv6Address), (GlobalIPv6PrefixLen), (DNSNames))

using EndpointMap = std::map<std::string, EndpointSettings>;

struct NetworkingConfig {
  Opt<EndpointMap> EndpointsConfig;
};
TW_JSON_RECORD_SKIP_ABSENT(NetworkingConfig, (EndpointsConfig))

// The body of POST /networks/{id}/connect.
struct NetworkConnectRequest {
  Text Container;
  Opt<EndpointSettings> EndpointConfig;
};
TW_JSON_RECORD_SKIP_ABSENT(NetworkConnectRequest, (Container), (EndpointConfig))

// The reply of POST /networks/prune.
struct NetworksPruneResponse {
  Texts NetworksDeleted;
};
TW_JSON_RECORD_SKIP_ABSENT(NetworksPruneResponse, (NetworksDeleted))

}  // namespace engine
