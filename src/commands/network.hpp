#pragma once
// Networks of the current engine: list, inspect, create, remove, and a
// container's attachment to one. Each command is one engine request; engine
// failures become DockerApiError.
#include "dispatch/command_table.hpp"

namespace commands {

// list_networks, create_network, remove_network, inspect_network,
// connect_container_to_network, disconnect_container_from_network.
void register_network_commands(dispatch::CommandTable& table);

}  // namespace commands
