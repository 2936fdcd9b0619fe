#pragma once
// How a container made anew from another one's inspect record (an upgrade
// today) inherits its predecessor: the creation request made from the old
// record, and the networks joined after creation.
#include "engine/models/containers.hpp"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Client;
}

namespace services {

// Every configuration member copied, Image replaced, the host configuration
// copied whole, the networking part when there is one. Nothing is added.
engine::ContainerCreateBody build_upgrade_config(const engine::ContainerConfig& config,
                                                 const engine::HostConfig& host_config, std::string image,
                                                 std::optional<engine::NetworkingConfig> networking);

// The endpoint of the network named exactly by the network mode, when the
// map has it; nothing otherwise.
std::optional<engine::NetworkingConfig> primary_networking_config(const engine::EndpointMap& networks,
                                                                  const std::optional<std::string>& network_mode);

// The host configuration with the container's anonymous volumes mounted
// where they were: volumes the record's Mounts list shows at a destination
// that no bind and no mount of the host configuration names, and volume
// mounts of the host configuration given without a source get the volume's
// name. Without this the new container would start on fresh, empty volumes.
engine::HostConfig with_anonymous_volumes(engine::HostConfig host_config,
                                          const std::optional<std::vector<engine::MountPoint>>& mounts);

// Joins every network of the map but the one named by the network mode;
// a failed connection is skipped.
boost::asio::awaitable<void> connect_extra_networks(engine::Client& client, std::string container_id,
                                                    const engine::EndpointMap& networks,
                                                    std::optional<std::string> network_mode);

}  // namespace services
