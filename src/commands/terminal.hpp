#pragma once
// Interactive shells inside running containers: `open_terminal` starts the
// shell in an exec with a terminal and pumps its output to a page channel,
// `handle_terminal_event` writes typed bytes into it or ends it,
// `resize_terminal` sets its terminal's size. A session is keyed by the
// container id exactly as the page gave it to `open_terminal`, one at a time
// per key.
#include "dispatch/command_table.hpp"
#include "engine/models/exec.hpp"

#include <optional>
#include <string>

namespace commands {

// The exec that runs `shell` as one program path (never split into words)
// with a terminal and every stream attached; `user` as given, else the
// container's own.
engine::ExecCreateBody terminal_exec_body(std::string shell, std::optional<std::string> user);

void register_terminal_commands(dispatch::CommandTable& table);

}  // namespace commands
