#pragma once
// The application's icon, stored in the executable: the tray icon and the
// default icon of its windows.
#include <string_view>

namespace shell {

// PNG bytes of a 256 x 256 image with 8-bit RGBA colour.
std::string_view app_icon_png();

}  // namespace shell
