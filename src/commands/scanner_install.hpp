#pragma once
// The vulnerability scanner the application installs itself: the latest
// release, the installation from its archive (streamed to disk, hashed while
// written, checked against the release's checksum list, unpacked beside the
// installed files before it replaces them), the status, update, removal and
// opening of the scanner folder.
#include "dispatch/command_table.hpp"
#include "util/json_codec.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace commands {

// One message on an installation's channel.
struct TrivyDownloadProgress {
  std::string stage;  // "checksums", "downloading", "verifying", "extracting", "complete"
  std::uint64_t bytes_downloaded = 0;
  std::optional<std::uint64_t> total_bytes;  // the archive's declared length
};
TW_JSON_RECORD(TrivyDownloadProgress, (stage), (bytes_downloaded), (total_bytes))

struct TrivyStatus {
  bool installed = false;
  std::optional<std::string> current_version;
  std::optional<std::string> latest_version;
  bool has_update = false;
  std::optional<std::string> install_path;
};
TW_JSON_RECORD(TrivyStatus, (installed), (current_version), (latest_version), (has_update), (install_path))

// "version.json": the installed release and when it was written.
struct VersionInfo {
  std::string version;
  std::string installed_at;
};
TW_JSON_RECORD(VersionInfo, (version), (installed_at))

// The tag with every leading "v" removed.
std::string version_of_tag(std::string_view tag);
// A version that may name files and addresses: letters, digits, ".", "-",
// "+" and "_", starting with a letter or digit, no "..".
bool plain_version_text(std::string_view version);
// The file's text: indented by two blanks, no line break after the brace.
std::string version_file_text(const VersionInfo& info);

void register_scanner_install_commands(dispatch::CommandTable& table);

}  // namespace commands
