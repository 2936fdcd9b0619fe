#pragma once
// The application's engine distribution: imported into WSL from the root file
// system the application ships, provisioned with the engine packages by the
// distribution's package manager, and removed. Each runs its `wsl` program
// without a time limit: an import or a package download may take minutes.
#include "util/json_codec.hpp"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// A failure of these steps; its text is what the window shows.
struct WslError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One line of the installer's output, or the error of a line that could not
// be read.
struct SetupMessage {
  std::string message;
  bool is_error = false;
};
TW_JSON_RECORD(SetupMessage, (message), (is_error, "isError"))

// The root file system inside the resource folder.
inline constexpr std::string_view kEngineRootfsResource = "resources/alpine-rootfs.tar.gz";

// The folder the distribution's disk lives in: "distro" in the application's
// data folder (the local application data folder); nothing when that folder
// is unknown (neither XDG_DATA_HOME nor HOME set).
std::optional<std::filesystem::path> engine_install_dir();

// The shell script that installs docker, docker-cli-compose and socat with
// apk (three attempts, 3 s apart), skipped when dockerd and socat are there;
// it ends with INSTALL_SUCCESS (exit 0) or INSTALL_FAILED (exit 1), its error
// output joined into its standard output.
extern const std::string_view kInstallScript;

// "wsl --import tarnowick-backend DIR ROOTFS --version 2". The success text,
// or WslError: "Root filesystem not found at: …", "Failed to get LOCALAPPDATA:
// …" (the data folder), "Failed to create install directory: …", "Failed to
// run wsl --import: …", "wsl --import failed: {stderr} {stdout}" (WSL's
// UTF-16 text decoded).
boost::asio::awaitable<std::string> import_backend_distro(std::filesystem::path rootfs);

// Runs the install script inside the distribution; every output line goes to
// `on_message` as it comes (a line that is not UTF-8 as one error message,
// a very long line in pieces). WslError: "Failed to spawn setup command: …",
// "Docker Engine setup failed with exit code: N".
using SetupSink = std::function<void(SetupMessage)>;
boost::asio::awaitable<void> install_docker_in_distro(SetupSink on_message);

// "wsl --unregister tarnowick-backend": the success text, or WslError
// "Failed to run wsl --unregister: …", "wsl --unregister failed: {stderr} {stdout}".
boost::asio::awaitable<std::string> unregister_backend_distro();

}  // namespace platform
