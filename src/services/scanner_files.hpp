#pragma once
// The scanner's own folder, "trivy" in the application data folder: its
// executable, "version.json" of the installed release, the scan cache
// "cache", and during an installation the release archive and the folder it
// is unpacked into before it replaces the installed files.
#include "dispatch/app_error.hpp"
#include "dispatch/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace services {

// The executable's name in the folder and in the release archive.
inline constexpr std::string_view kScannerExecutable = "trivy";
inline constexpr std::string_view kScannerVersionFile = "version.json";
inline constexpr std::string_view kScannerCache = "cache";
// Where an archive is unpacked before its files replace the installed ones.
inline constexpr std::string_view kScannerUnpackDir = ".unpack";

// The folder's path (nothing is created); empty when the application data
// folder cannot be found.
std::optional<std::filesystem::path> scanner_dir();

// "trivy_{version}_Linux-64bit.tar.gz", the release asset of this platform.
std::string scanner_archive_name(std::string_view version);

// Unpacks a release archive (tar.gz or ZIP) into the folder `into`, which
// exists. Only regular files whose name contains "trivy" are written: the
// executable (an entry whose last name part is "trivy") as `into/trivy`
// (mode 0755) wherever the archive keeps it, any other as its own relative
// name (its folders made inside `into`); absolute names, ".." parts, links and
// devices are skipped. Blocks: run it on the blocking pool.
// Failures: Other "Failed to open zip: …" (not an archive) or "Failed to read
// zip entry: …", IoError for a file that cannot be written, and Other "No
// trivy executable in {archive name}" when the archive holds none.
dispatch::Result<void> extract_scanner_archive(const std::filesystem::path& archive,
                                               const std::filesystem::path& into);

}  // namespace services
