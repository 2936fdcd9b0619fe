#pragma once
// The application's command modules: each registers its rows in the command table.
#include "dispatch/command_table.hpp"
#include "state/app_state.hpp"

#include <memory>

namespace app {

void register_commands(dispatch::CommandTable& table);

// The state register_commands gave the table; none before it ran.
std::shared_ptr<state::AppState> registered_state();

}  // namespace app
