#pragma once
// The scanner's JSON report read straight into the application's result: the
// findings in report order and their counts by severity. Only the keys below
// are read (matched exactly); a key given twice in one object, a required key
// missing or a value of the wrong type makes the whole report unreadable.
//   {"Results": [{"Target": s?, "Vulnerabilities": [{"VulnerabilityID": s,
//     "Severity": s, "PkgName": s, "InstalledVersion": s, "FixedVersion": s?,
//     "Title": s?, "Description": s?, "PrimaryURL": s?}]?}]?}
#include "util/json_codec.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace services {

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
  std::string target;  // the first non-empty "Target"
  std::vector<Vulnerability> vulnerabilities;
  SeveritySummary summary;
};
TW_JSON_RECORD(ScanResult, (target), (vulnerabilities), (summary))

// Why a report cannot be read: the reader's description, with line and column
// for text that is no JSON.
struct ScanReportError {
  std::string description;
};

// Text that is not valid UTF-8 is no report.
std::variant<ScanResult, ScanReportError> read_scan_report(std::string_view report);

}  // namespace services
