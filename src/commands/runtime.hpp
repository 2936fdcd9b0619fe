#pragma once
// The runtime commands: `probe_runtime_tcp` and `probe_runtime_socket` ask an
// endpoint which kind of engine it runs (state/runtime_probe.hpp);
// `get_current_runtime_context` answers what the registry recorded for the
// connection in use.
#include "dispatch/command_table.hpp"

namespace commands {

void register_runtime_commands(dispatch::CommandTable& table);

}  // namespace commands
