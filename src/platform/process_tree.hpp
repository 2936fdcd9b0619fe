#pragma once
// Processes known only by their id (a tunnel client an earlier run started):
// which program a process runs, and ending it with everything it started.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The full path of the executable the process runs (the target of
// /proc/PID/exe), or none when there is no such process or it cannot be read.
std::optional<std::string> process_executable(std::uint32_t pid);

// Kills the process and its descendants: its whole process group when it
// leads one, else the process and every descendant found through the parent
// ids in /proc. Best effort: a process that is gone, or one that may not be
// signalled, is passed over silently. Pid 0 and 1 are never signalled.
void kill_process_tree(std::uint32_t pid);

}  // namespace platform
