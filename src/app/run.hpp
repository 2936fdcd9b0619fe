#pragma once

namespace app {

// The spine of the application: assembles the shell with its facilities,
// builds the application context, opens the windows and runs the main loop.
// Returns only when the application exits.
void run();

}  // namespace app
