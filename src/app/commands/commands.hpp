#pragma once
// The desktop's application commands (tray, palette, log level, stored
// credentials), registered in the command table like every other module.
#include "dispatch/command_table.hpp"

namespace app {

// update_tray_menu {data}.
void register_tray_commands(dispatch::CommandTable& table);
// navigate_main_window {route}, start_spotlight_drag {x, y}, update_global_shortcut {shortcut}.
void register_spotlight_commands(dispatch::CommandTable& table);
// set_log_level {level}.
void register_log_level_command(dispatch::CommandTable& table);
// protect_credential {value} -> stored form; unprotect_credential {value} ->
// clear text (also of rows stored earlier as plain base64).
void register_credential_commands(dispatch::CommandTable& table);

}  // namespace app
