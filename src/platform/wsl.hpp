#pragma once
// Runs a program inside the application's WSL distribution. On Linux there is
// no `wsl` program, so every run fails and the caller sees nothing; tests put
// a stand-in `wsl` on PATH.
#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::string_view kWslDistribution = "tarnowick-backend";

// "wsl -d tarnowick-backend -- ARGS..." within 10 s: its standard output
// (decoded leniently, white space at both ends removed) when it exited with
// code 0, nothing otherwise (not startable, too slow, another exit code).
boost::asio::awaitable<std::optional<std::string>> wsl_exec(std::vector<std::string> args);

}  // namespace platform
