#pragma once
// Scanning a local image for known vulnerabilities with the installed scanner:
// one scan at a time (a new one ends the one before), its diagnostic lines
// streamed as progress while it runs, its JSON report turned into counts by
// severity and a list of findings.
#include "dispatch/command_table.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace commands {

// The scanner's arguments: JSON report of vulnerabilities from the engine's
// image, the cache folder, the database repository when one is given (trimmed,
// not blank), and the image last.
std::vector<std::string> trivy_scan_args(std::string_view cache_dir, std::string_view image,
                                         const std::optional<std::string>& db_repository);

// The scanner's standard error as text lines. Bytes arrive in pieces: a
// character split between pieces is decoded whole, other invalid bytes become
// U+FFFD. CR, LF and runs of them end a line; lines are trimmed and blank
// ones dropped.
class ScanProgressLines {
 public:
  // The complete lines the piece ends.
  std::vector<std::string> feed(std::string_view bytes);
  // What is left after the last line end, trimmed; nothing when blank.
  std::optional<std::string> finish();

 private:
  std::string held_;    // the start of a character the next piece completes
  std::string buffer_;  // decoded text after the last line end
};

// Removes every complete line from the front of `buffer`; the non-blank ones, trimmed.
std::vector<std::string> split_complete_lines(std::string& buffer);

void register_image_scan_commands(dispatch::CommandTable& table);

}  // namespace commands
