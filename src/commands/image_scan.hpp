#pragma once
// Scanning a local image for known vulnerabilities with the installed scanner:
// one scan at a time (a new one ends the one before), its diagnostic lines
// streamed as progress while it runs, its JSON report turned into counts by
// severity and a list of findings.
#include "dispatch/command_table.hpp"
#include "util/json_codec.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace commands {

struct Vulnerability {
  std::string id;
  std::string severity;  // as the scanner reports it, case kept
  std::string pkg_name;
  std::string installed_version;
  std::optional<std::string> fixed_version;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> primary_url;
};
TW_JSON_RECORD(Vulnerability, (id), (severity), (pkg_name), (installed_version), (fixed_version), (title),
               (description), (primary_url))

struct SeveritySummary {
  std::uint32_t critical = 0;
  std::uint32_t high = 0;
  std::uint32_t medium = 0;
  std::uint32_t low = 0;
  std::uint32_t unknown = 0;
};
TW_JSON_RECORD(SeveritySummary, (critical), (high), (medium), (low), (unknown))

struct ScanResult {
  std::string target;
  std::vector<Vulnerability> vulnerabilities;
  SeveritySummary summary;
};
TW_JSON_RECORD(ScanResult, (target), (vulnerabilities), (summary))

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

// The report's result, or the reader's description of why it cannot be read
// (a key twice, a required key missing, a wrong type, text after the value).
struct ScanReportError {
  std::string description;
};
std::variant<ScanResult, ScanReportError> read_scan_report(std::string_view report);

void register_image_scan_commands(dispatch::CommandTable& table);

}  // namespace commands
