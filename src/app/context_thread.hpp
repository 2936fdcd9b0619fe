#pragma once
// Builds the application context on a thread with an 8 MiB stack and waits
// for it. A failure while building writes one line to standard error and
// ends the process with exit code 101.
#include <functional>

#include "app/app_context.hpp"

namespace app {

inline constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

AppContext build_context_on_large_stack(const std::function<AppContext()>& build);

}  // namespace app
