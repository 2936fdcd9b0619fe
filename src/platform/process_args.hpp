#pragma once
// The command line of this process, read from the system rather than passed
// down from main, so the entry point stays a bare call of the run routine.
#include <string>
#include <vector>

namespace platform {

std::vector<std::string> process_args();

}  // namespace platform
