#pragma once
// The application's command table: every command module registers its rows.
#include "dispatch/command_table.hpp"

namespace app {

void register_commands(dispatch::CommandTable& table);

}  // namespace app
