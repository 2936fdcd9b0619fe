#pragma once
// The script the shell installs in every page before the page's own scripts:
// invoke, transformCallback and unregisterCallback, and the loop that pulls
// answers and callback messages from the shell's outbox (shell/page_outbox.hpp)
// and hands them to the calls and callbacks they are for.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

// With the web process's module (shell/web_process), the page collects its script heap once
// at least kPageCollectFullAfter units of the shell's responses (UTF-16 units of a text
// response, bytes of others) have come since it last did and none has come for
// kPageCollectQuiet: a burst is over and what it left is garbage.
inline constexpr std::size_t kPageCollectFullAfter = std::size_t{8} << 20;
inline constexpr std::chrono::milliseconds kPageCollectQuiet{1000};

// `invoke_key` is the launch secret every call must carry; `platform` is the
// name the page reads as its operating system.
std::string page_interface_script(std::string_view invoke_key, std::string_view platform);

}  // namespace shell
