#pragma once
// The container module: listing, the lifecycle commands, inspect, creation,
// commit, and the container the user works on. Each engine command is one
// endpoint of engine/api/containers.hpp on the current connection: it answers
// null or the engine's record read through its typed model, and engine
// failures become DockerApiError.
#include "dispatch/command_table.hpp"

namespace commands {

// list_container, start_container, stop_container, restart_container,
// pause_container, unpause_container, remove_container, rename_container,
// inspect_container_config, create_container, commit_container,
// set_current_container_id, get_current_container_id.
void register_container_commands(dispatch::CommandTable& table);

}  // namespace commands
