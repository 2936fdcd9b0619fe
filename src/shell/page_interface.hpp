#pragma once
// The script the shell installs in every page before the page's own scripts:
// invoke, transformCallback and unregisterCallback, and the loop that pulls
// answers and callback messages from the shell's outbox (shell/page_outbox.hpp)
// and hands them to the calls and callbacks they are for.
#include <string>
#include <string_view>

namespace shell {

// `invoke_key` is the launch secret every call must carry; `platform` is the
// name the page reads as its operating system.
std::string page_interface_script(std::string_view invoke_key, std::string_view platform);

}  // namespace shell
