#pragma once
// Images of the current engine: `list_image`.
#include "dispatch/command_table.hpp"

namespace commands {

void register_image_commands(dispatch::CommandTable& table);

}  // namespace commands
