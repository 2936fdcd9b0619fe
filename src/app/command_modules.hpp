#pragma once
// The application's command modules: each registers its rows in the command table.
#include "dispatch/command_table.hpp"

namespace app {

void register_commands(dispatch::CommandTable& table);

}  // namespace app
