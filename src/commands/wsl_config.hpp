#pragma once
// The engine's "/etc/docker/daemon.json" inside the WSL distribution: read,
// written with a backup of the state before the write, and applied by
// restarting the engine with it, rolled back when the engine refuses it.
#include "dispatch/command_table.hpp"
#include "util/json.hpp"
#include "util/json_codec.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace commands {

struct DaemonConfigFile {
  util::Json config;
  std::optional<std::string> raw;
  bool corrupt = false;
};
TW_JSON_RECORD(DaemonConfigFile, (config), (raw), (corrupt))

// What one read of the file found.
struct DaemonJsonRead {
  enum class Kind { unreachable, missing, unreadable, exists } kind = Kind::unreachable;
  std::string text;  // the file's text when it exists
};
// The read script's output (nothing: the run failed) as a read outcome.
DaemonJsonRead parse_daemon_json_read(const std::optional<std::string>& output);

// A read outcome as the command answers it; the error text when it is one.
std::variant<DaemonConfigFile, std::string> daemon_config_file(const DaemonJsonRead& read);

// Warnings about the keys the engine is most often given wrong; never a stop.
std::vector<std::string> validate_daemon_config(const util::Json& config);

void register_wsl_config_commands(dispatch::CommandTable& table);

}  // namespace commands
