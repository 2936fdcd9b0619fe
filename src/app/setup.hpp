#pragma once
#include "shell/shell.hpp"

namespace app {

// Runs once on the main thread when the shell is ready: opens the windows.
void setup_app(shell::Shell& shell);

}  // namespace app
