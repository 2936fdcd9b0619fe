#pragma once
// The shell's own commands that pages call as "plugin:<facility>|<command>".
#include "shell/shell.hpp"

namespace shell {

// app (name, version) and event (listen, unlisten, emit).
void register_base_facilities(Shell& shell);

// Only with automation allowed: a channel echo that end-to-end tests use to
// check delivery through the real bridge.
void register_automation_facilities(Shell& shell);

}  // namespace shell
