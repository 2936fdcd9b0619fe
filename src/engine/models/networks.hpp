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

// The body of POST /networks/{id}/disconnect.
struct NetworkDisconnectRequest {
  std::string Container;
  bool Force = false;
};
TW_JSON_RECORD(NetworkDisconnectRequest, (Container), (Force))

struct IpamPool {
  Text Subnet;
  Text IPRange;
  Text Gateway;
  TextMap AuxiliaryAddresses;
};
TW_JSON_RECORD_SKIP_ABSENT(IpamPool, (Subnet), (IPRange), (Gateway), (AuxiliaryAddresses))

struct Ipam {
  Text Driver;
  Opt<std::vector<IpamPool>> Config;
  TextMap Options;
};
TW_JSON_RECORD_SKIP_ABSENT(Ipam, (Driver), (Config), (Options))

struct NetworkConfigFrom {
  Text Network;
};
TW_JSON_RECORD_SKIP_ABSENT(NetworkConfigFrom, (Network))

struct NetworkContainer {
  Text Name;
  Text EndpointID;
  Text MacAddress;
  Text IPv4Address;
  Text IPv6Address;
};
TW_JSON_RECORD_SKIP_ABSENT(NetworkContainer, (Name), (EndpointID), (MacAddress), (IPv4Address), (IPv6Address))

struct NetworkPeer {
  Text Name;
  Text IP;
};
TW_JSON_RECORD_SKIP_ABSENT(NetworkPeer, (Name), (IP))

// A network as GET /networks and GET /networks/{id} give it; members the
// engine left out (or sent as null) stay out when it is written again.
struct Network {
  Text Name;
  Text Id;
  Text Created;
  Text Scope;
  Text Driver;
  Flag EnableIPv4;
  Flag EnableIPv6;
  Opt<Ipam> IPAM;
  Flag Internal;
  Flag Attachable;
  Flag Ingress;
  Opt<NetworkConfigFrom> ConfigFrom;
  Flag ConfigOnly;
  Opt<std::map<std::string, NetworkContainer>> Containers;
  TextMap Options;
  TextMap Labels;
  Opt<std::vector<NetworkPeer>> Peers;
};
TW_JSON_RECORD_SKIP_ABSENT(Network, (Name), (Id), (Created), (Scope), (Driver), (EnableIPv4), (EnableIPv6), (IPAM),
                           (Internal), (Attachable), (Ingress), (ConfigFrom), (ConfigOnly), (Containers), (Options),
                           (Labels), (Peers))

// The body of POST /networks/create: every key always sent.
struct NetworkCreateBody {
  std::string Name;
  bool CheckDuplicate = true;
  std::string Driver;
  bool Internal = false;
  bool Attachable = false;
  bool Ingress = false;
  Ipam IPAM;
  bool EnableIPv6 = false;
  std::map<std::string, std::string> Options;
  std::map<std::string, std::string> Labels;
};
TW_JSON_RECORD(NetworkCreateBody, (Name), (CheckDuplicate), (Driver), (Internal), (Attachable), (Ingress), (IPAM),
               (EnableIPv6), (Options), (Labels))

// The reply of POST /networks/create; both members required.
struct NetworkCreateResponse {
  std::string Id;
  std::string Warning;
};
TW_JSON_RECORD(NetworkCreateResponse, (Id), (Warning))

// The reply of POST /networks/prune.
struct NetworksPruneResponse {
  Texts NetworksDeleted;
};
TW_JSON_RECORD_SKIP_ABSENT(NetworksPruneResponse, (NetworksDeleted))

}  // namespace engine

// Read and written in many files: compiled once, in engine/models/networks_codec.cpp.
TW_JSON_EXTERN(engine::EndpointSettings)
TW_JSON_EXTERN(engine::Network)
