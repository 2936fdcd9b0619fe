#pragma once
// Every program the WSL engine starts for a bounded time goes through here:
// `wsl` for its management commands and for commands inside the application's
// distribution, `sc` for the service query. On Linux there is no `wsl`
// program, so every run fails and the caller sees nothing; tests put a
// stand-in `wsl` on PATH.
//
// The waits run on the blocking pool (platform::run_process), so no runtime
// thread waits on a child; both pipes are drained while the child runs, so a
// child that fills a pipe cannot hang to its limit.
#include "platform/wsl_output.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::string_view kWslDistribution = "tarnowick-backend";
// The log target of everything the WSL engine writes.
inline constexpr std::string_view kWslLogTarget = "tarnowick_lib::commands::wsl";
// The limit of every run inside the distribution.
inline constexpr std::chrono::seconds kWslRunLimit{10};
// Bytes kept of each output stream of one run: far above what any command of
// the engine prints, and a bound on what a flooding child costs.
inline constexpr std::size_t kWslCaptureLimit = 8u << 20;

struct CapturedOutput {
  std::string out;  // standard output, as bytes
  std::string err;  // standard error, as bytes
  int exit_code = 0;
};

// Runs the program with its arguments for at most `limit`. Nothing when it
// cannot be started, overruns its limit (killed, reaped and logged as a
// warning "Command timed out after {N}s: PROGRAM ARGS") or prints more than
// kWslCaptureLimit on a stream (logged); otherwise what it printed and its
// exit code.
boost::asio::awaitable<std::optional<CapturedOutput>> run_hidden_command(std::string program,
                                                                         std::vector<std::string> args,
                                                                         std::chrono::seconds limit);

// "wsl -d tarnowick-backend -- ARGS..." within 10 s, its outcome dropped.
boost::asio::awaitable<void> wsl_run(std::vector<std::string> args);

// The same run: its standard output (decoded leniently, white space at both
// ends removed; possibly empty) when it exited with code 0, nothing
// otherwise.
boost::asio::awaitable<std::optional<std::string>> wsl_exec(std::vector<std::string> args);

// The arguments of a run inside the distribution: "-d", the distribution,
// "--", then `args` unchanged.
std::vector<std::string> wsl_distribution_args(std::vector<std::string> args);

}  // namespace platform
