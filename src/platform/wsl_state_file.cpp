/*
 * Keeps the record of the last started engine in one JSON file. Writing, reading and removing all
 * take the location from wsl_state_path, so they agree on the file.
 */
#include "platform/wsl_state_file.hpp"

#include "build_settings.hpp"
#include "platform/folders.hpp"
#include "util/atomic_file.hpp"
#include "util/json.hpp"
#include "util/rfc3339.hpp"
#include "util/utf8.hpp"

#include <fstream>
#include <iterator>

namespace platform {

std::filesystem::path wsl_state_path() {
  auto data = app_data_dir(build_settings::identifier);
  if (!data) {
    std::error_code ec;
    auto temp = std::filesystem::temp_directory_path(ec);
    // If even the temporary folder cannot be found, /tmp is used; the identifier keeps the file in
    // a subfolder of its own.
    data = (ec ? std::filesystem::path("/tmp") : temp) / std::string(build_settings::identifier);
  }
  return *data / "wsl-state.json";
}

std::string state_file_text(const WslStateFile& record) {
  return util::dump_json(json_codec::to_json(record), util::JsonLayout::pretty);
}

void write_daemon_state_file(std::uint16_t port, const std::string& state, std::uint32_t restart_count) {
  auto path = wsl_state_path();
  std::error_code ec;
  // The error code only keeps this call from throwing; its value is not looked at.
  std::filesystem::create_directories(path.parent_path(), ec);
  WslStateFile record{port, state, util::format_rfc3339_utc(util::now_utc()), restart_count};
  try {
    util::write_file_atomically(path, state_file_text(record));
  } catch (const std::exception&) {
    // The previous file stays; the next start only loses the old port.
  }
}

std::optional<WslStateFile> read_daemon_state_file() {
  std::ifstream in(wsl_state_path(), std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), {}};
  if (!in.good() && !in.eof()) return std::nullopt;
  if (!util::is_valid_utf8(text)) return std::nullopt;
  try {
    // Broken JSON and a record that does not fit WslStateFile both throw, and both end as no
    // record.
    return json_codec::from_json<WslStateFile>(util::parse_json(text));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void remove_daemon_state_file() {
  std::error_code ec;
  // A missing file is no error, and other failures land in ec instead of throwing.
  std::filesystem::remove(wsl_state_path(), ec);
}

}  // namespace platform
