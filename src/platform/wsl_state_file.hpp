#pragma once
// "wsl-state.json" in the application's data folder: the engine this
// application started last (its port, a state text, when it was written and
// the monitor's restart count), so that the next start keeps the port and a
// run that ended without its clean-up leaves an engine the next run adopts.
// No operation reports or logs a failure: a missing or bad file reads as no
// record and is left in place; a failed write leaves the previous file.
#include "util/json_codec.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

struct WslStateFile {
  std::uint16_t port = 0;
  std::string state;
  std::string started_at;
  std::uint32_t restart_count = 0;
};
TW_JSON_RECORD(WslStateFile, (port), (state), (started_at), (restart_count))

// The data folder's "wsl-state.json"; when the data folder is unknown
// (neither XDG_DATA_HOME nor HOME set), the same name under the system's
// temporary folder.
std::filesystem::path wsl_state_path();

// Replaces the file as one step (a temporary file of its own renamed over
// it), "started_at" the time of this write; the folder is made when missing.
void write_daemon_state_file(std::uint16_t port, const std::string& state, std::uint32_t restart_count);
std::optional<WslStateFile> read_daemon_state_file();
void remove_daemon_state_file();

// The file's text: pretty JSON, the keys in order, no final line feed.
std::string state_file_text(const WslStateFile& record);

}  // namespace platform
