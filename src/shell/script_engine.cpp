#include "shell/script_engine.hpp"

#include <cstdlib>

namespace shell {

void limit_collector_threads() { ::setenv(kCollectorThreadsVariable, kCollectorThreads, /*overwrite=*/0); }

}  // namespace shell
