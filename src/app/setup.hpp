#pragma once
#include "app/desktop.hpp"

namespace app {

// Runs once on the main thread when the shell is ready: the windows "main"
// and "spotlight", the palette shortcut from "persist.json", the tray, and
// the background work of the other modules.
void setup_app(Desktop& desktop);

}  // namespace app
