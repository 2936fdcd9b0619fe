#pragma once
// The application's command table: every command module registers its rows.
#include "dispatch/command_table.hpp"
#include "state/app_state.hpp"

#include <memory>

namespace app {

// Answers the one application state the rows were given.
std::shared_ptr<state::AppState> register_commands(dispatch::CommandTable& table);

}  // namespace app
