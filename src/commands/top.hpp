#pragma once
// The container process list: `container_top`.
#include "dispatch/command_table.hpp"
#include "services/process_list.hpp"

namespace commands {

using services::process_rows;
using services::ProcessInfo;

void register_top_commands(dispatch::CommandTable& table);

}  // namespace commands
