#pragma once
// The engine's process list of a container (what `ps` prints inside it, as
// Titles and rows of cells) read into records.
#include "engine/models/containers.hpp"
#include "util/json_codec.hpp"

#include <string>
#include <vector>

namespace services {

struct ProcessInfo {
  std::string pid;
  std::string user;
  std::string time;
  std::string command;
};
TW_JSON_RECORD(ProcessInfo, (pid), (user), (time), (command))

// One record per row, in the engine's order, with each field taken from the
// column the engine's Titles name for it (PID; USER or UID; TIME; COMMAND or
// CMD). A field whose column is missing is empty; a row too short for a
// column that is there is left out. Without Titles the first four cells give
// pid, user, time and command.
std::vector<ProcessInfo> process_rows(const engine::ContainerTopResponse& top);

}  // namespace services
