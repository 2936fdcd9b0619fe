#pragma once
// Carries work from any thread to the GTK main loop, in the order it was posted.
#include <functional>

namespace shell {

void run_on_main(std::function<void()> fn);

}  // namespace shell
