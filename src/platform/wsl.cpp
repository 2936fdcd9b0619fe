/*
 * Runs programs for a bounded time with their output captured, and builds the `wsl` command lines
 * that reach into the distribution. wsl_run and wsl_exec both prefix their arguments through
 * wsl_distribution_args and hand over to run_hidden_command, which turns every outcome but a
 * complete run within its limit into nothing. The exit code is left to the caller: wsl_exec
 * demands 0, wsl_run ignores it.
 */
#include "platform/wsl.hpp"

#include "platform/process.hpp"
#include "util/log.hpp"
#include "util/trim.hpp"
#include "util/utf8.hpp"

#include <fmt/format.h>

namespace platform {
namespace {

std::string joined(const std::string& program, const std::vector<std::string>& args) {
  std::string line = program;
  for (const auto& a : args) line += " " + a;
  return line;
}

}  // namespace

boost::asio::awaitable<std::optional<CapturedOutput>> run_hidden_command(std::string program,
                                                                         std::vector<std::string> args,
                                                                         std::chrono::seconds limit) {
  // The command line is only needed for the log lines; kept before the spec takes the arguments.
  std::string line = joined(program, args);
  ProcessSpec spec{std::move(program), std::move(args)};
  spec.keep_tail = kWslCaptureLimit;
  auto run = co_await run_process(std::move(spec), std::chrono::milliseconds(limit));
  switch (run.status) {
    // No log line for these two, unlike a timeout; the caller cannot tell them apart from the
    // other failures.
    case ProcessResult::Status::not_started:
    case ProcessResult::Status::stopped: co_return std::nullopt;
    case ProcessResult::Status::timed_out:
      logging::warn(kWslLogTarget, "Command timed out after {}s: {}", limit.count(), line);
      co_return std::nullopt;
    case ProcessResult::Status::exited: break;
  }
  // Output that lost bytes is refused whole, so that a caller never parses part of a listing as if
  // it were all of it.
  if (run.out_dropped > 0 || run.err_dropped > 0) {
    logging::warn(kWslLogTarget, "Command printed more than {} bytes: {}", kWslCaptureLimit, line);
    co_return std::nullopt;
  }
  co_return CapturedOutput{std::move(run.out), std::move(run.err), run.exit_code};
}

std::vector<std::string> wsl_distribution_args(std::vector<std::string> args) {
  // {"pgrep", "-x", "dockerd"} becomes -d tarnowick-backend -- pgrep -x dockerd; the "--" ends
  // wsl's own options, so -x reaches pgrep.
  std::vector<std::string> all{"-d", std::string(kWslDistribution), "--"};
  all.insert(all.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
  return all;
}

boost::asio::awaitable<void> wsl_run(std::vector<std::string> args) {
  std::string program = "wsl";
  auto all = wsl_distribution_args(std::move(args));
  co_await run_hidden_command(std::move(program), std::move(all), kWslRunLimit);
}

boost::asio::awaitable<std::optional<std::string>> wsl_exec(std::vector<std::string> args) {
  std::string program = "wsl";
  auto all = wsl_distribution_args(std::move(args));
  auto run = co_await run_hidden_command(std::move(program), std::move(all), kWslRunLimit);
  // A command that succeeds without printing gives an empty string, not nothing, so callers may
  // use has_value() as the test for exit code 0.
  if (!run || run->exit_code != 0) co_return std::nullopt;
  co_return std::string(util::trim_whitespace(util::utf8_lossy(run->out)));
}

}  // namespace platform
