/*
 * Creates, provisions and removes the application's distribution by running `wsl` and turning each
 * failure into a WslError. import_backend_distro has to succeed before install_docker_in_distro
 * has a distribution to work in; unregister_backend_distro undoes the import. Import and removal
 * capture their output for the error text, while the installation streams it line by line to the
 * caller. Each one tells a run that did not end by itself, whose reason is in run.failure, from
 * one that ended with a code other than 0.
 */
#include "platform/wsl_distro.hpp"

#include "build_settings.hpp"
#include "platform/folders.hpp"
#include "platform/process.hpp"
#include "platform/wsl.hpp"
#include "util/utf8.hpp"

#include <fmt/format.h>

namespace platform {
namespace {

// A piece of one installer line: far longer than any line apk prints, and a
// bound on what a line without an end costs.
constexpr std::size_t kMaxSetupLine = 64 * 1024;

}  // namespace

// The last check looks for the programs themselves, so it decides the result whatever apk
// returned. Failed attempts 1 and 2 each sleep 3 s, 6 s in all; after the third, [ 3 -lt 3 ] is
// false and the loop ends without a wait. `exit 1` leaves the parenthesised subshell, whose status
// becomes that of the whole script, and the 2>&1 after it covers every command inside.
const std::string_view kInstallScript =
    "(\n"
    "if command -v dockerd >/dev/null 2>&1 && command -v socat >/dev/null 2>&1; then\n"
    "  echo \"Docker and socat already installed, skipping...\"\n"
    "else\n"
    "  for i in 1 2 3; do\n"
    "    echo \"Installation attempt $i/3...\"\n"
    "    if apk update && apk add docker docker-cli-compose socat; then break; fi\n"
    "    [ \"$i\" -lt 3 ] && echo \"Retrying in 3 seconds...\" && sleep 3\n"
    "  done\n"
    "fi\n"
    "if command -v dockerd >/dev/null 2>&1 && command -v socat >/dev/null 2>&1; then\n"
    "  echo \"INSTALL_SUCCESS\"\n"
    "else\n"
    "  echo \"INSTALL_FAILED\" >&2; exit 1\n"
    "fi\n"
    ") 2>&1";

std::optional<std::filesystem::path> engine_install_dir() {
  auto data = app_data_dir(build_settings::identifier);
  if (!data) return std::nullopt;
  return *data / "distro";
}

boost::asio::awaitable<std::string> import_backend_distro(std::filesystem::path rootfs) {
  std::error_code ec;
  // Checked before any folder is made, so a wrong path leaves nothing behind. An error while
  // looking counts as a missing file.
  if (!std::filesystem::exists(rootfs, ec) || ec) throw WslError("Root filesystem not found at: " + rootfs.string());
  auto dir = engine_install_dir();
  if (!dir) throw WslError("Failed to get LOCALAPPDATA: environment variable not found");
  // A folder that already exists is no error here, so an import can be repeated after a removal.
  std::filesystem::create_directories(*dir, ec);
  if (ec) throw WslError("Failed to create install directory: " + ec.message());
  ProcessSpec spec{"wsl",
                   {"--import", std::string(kWslDistribution), dir->string(), rootfs.string(), "--version", "2"}};
  // No run is rejected for printing more than this; the import is judged by its exit code, and the
  // text only serves the failure message.
  spec.keep_tail = kWslCaptureLimit;
  auto run = co_await run_process(std::move(spec));
  if (run.status != ProcessResult::Status::exited) throw WslError("Failed to run wsl --import: " + run.failure);
  if (run.exit_code != 0)
    throw WslError(fmt::format("wsl --import failed: {} {}", decode_wsl_output(run.err), decode_wsl_output(run.out)));
  co_return fmt::format("Successfully imported distro '{}' to {}", kWslDistribution, dir->string());
}

boost::asio::awaitable<void> install_docker_in_distro(SetupSink on_message) {
  std::vector<std::string> script{"sh", "-c", std::string(kInstallScript)};
  ProcessSpec spec{"wsl", wsl_distribution_args(std::move(script))};
  spec.max_line = kMaxSetupLine;
  // The sink owns on_message, so the callback lives as long as the run may call it. An unreadable
  // line becomes an error message but does not stop the run.
  LineSink sink = [on_message = std::move(on_message)](OutputPipe pipe, std::string line) {
    if (pipe != OutputPipe::out) return;  // the script joins its errors into its output
    if (util::is_valid_utf8(line))
      on_message(SetupMessage{std::move(line), false});
    else
      on_message(SetupMessage{"Error reading stdout: stream did not contain valid UTF-8", true});
  };
  auto run = co_await run_process_lines(std::move(spec), std::move(sink));
  if (run.status != ProcessResult::Status::exited) throw WslError("Failed to spawn setup command: " + run.failure);
  // The script's INSTALL_FAILED branch ends here with code 1. Only the exit code decides: messages
  // sent with is_error set do not make the installation fail.
  if (run.exit_code != 0) throw WslError(fmt::format("Docker Engine setup failed with exit code: {}", run.exit_code));
}

// Removes the registration only; the folder from engine_install_dir is not deleted here.
boost::asio::awaitable<std::string> unregister_backend_distro() {
  ProcessSpec spec{"wsl", {"--unregister", std::string(kWslDistribution)}};
  spec.keep_tail = kWslCaptureLimit;
  auto run = co_await run_process(std::move(spec));
  if (run.status != ProcessResult::Status::exited) throw WslError("Failed to run wsl --unregister: " + run.failure);
  if (run.exit_code != 0)
    throw WslError(
        fmt::format("wsl --unregister failed: {} {}", decode_wsl_output(run.err), decode_wsl_output(run.out)));
  co_return fmt::format("Successfully unregistered distro '{}'", kWslDistribution);
}

}  // namespace platform
