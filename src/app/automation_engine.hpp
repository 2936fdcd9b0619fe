#pragma once
// Under automation only: end-to-end tests point the engine connection at their own
// private engine, which the connection dialog would reach through the forwarding
// commands.
#include "shell/shell.hpp"
#include "state/app_state.hpp"

#include <memory>

namespace app {

void register_engine_automation(shell::Shell& shell, std::shared_ptr<state::AppState> state);

}  // namespace app
