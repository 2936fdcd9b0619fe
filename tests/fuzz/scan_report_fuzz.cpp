// The scanner's report reader (services/scan_report, pulled straight into
// records) against a reference built on the strict value reader: it accepts a
// text exactly when the reference does, with the same result.
#include "services/scan_report.hpp"
#include "util/json_reader.hpp"
#include "util/utf8.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

// Null or a string where one may be; nothing (refused) otherwise.
bool optional_text(const util::Json& parent, const char* key, std::optional<std::string>& into) {
  auto it = parent.find(key);
  if (it == parent.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  into = it->get<std::string>();
  return true;
}

std::optional<services::ScanResult> reference(std::string_view text) {
  if (!util::is_valid_utf8(text)) return std::nullopt;
  util::Json root;
  try {
    root = util::parse_json(text);
  } catch (const util::JsonError&) {
    return std::nullopt;
  }
  if (!root.is_object()) return std::nullopt;
  services::ScanResult out;
  auto results = root.find("Results");
  if (results == root.end() || results->is_null()) return out;
  if (!results->is_array()) return std::nullopt;
  for (const auto& entry : *results) {
    if (!entry.is_object()) return std::nullopt;
    std::optional<std::string> target;
    if (!optional_text(entry, "Target", target)) return std::nullopt;
    if (out.target.empty() && target) out.target = *target;
    auto vulns = entry.find("Vulnerabilities");
    if (vulns == entry.end() || vulns->is_null()) continue;
    if (!vulns->is_array()) return std::nullopt;
    for (const auto& v : *vulns) {
      if (!v.is_object()) return std::nullopt;
      services::Vulnerability r;
      std::array<std::pair<const char*, std::string*>, 4> required{
          {{"VulnerabilityID", &r.id}, {"Severity", &r.severity}, {"PkgName", &r.pkg_name}, {"InstalledVersion", &r.installed_version}}};
      for (auto& [key, into] : required) {
        auto it = v.find(key);
        if (it == v.end() || !it->is_string()) return std::nullopt;
        *into = it->get<std::string>();
      }
      if (!optional_text(v, "FixedVersion", r.fixed_version) || !optional_text(v, "Title", r.title) ||
          !optional_text(v, "Description", r.description) || !optional_text(v, "PrimaryURL", r.primary_url))
        return std::nullopt;
      std::string upper = r.severity;
      for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      auto& s = out.summary;
      ++(upper == "CRITICAL" ? s.critical : upper == "HIGH" ? s.high : upper == "MEDIUM" ? s.medium : upper == "LOW" ? s.low : s.unknown);
      out.vulnerabilities.push_back(std::move(r));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto expected = reference(text);
  auto read = services::read_scan_report(text);
  auto* got = std::get_if<services::ScanResult>(&read);
  if (bool(expected) != (got != nullptr)) std::abort();
  if (got && json_codec::to_json(*got) != json_codec::to_json(*expected)) std::abort();
  // Text that is no JSON fails with the strict reader's message, unless a value
  // that does not fit comes first in it (the report is read in the order of its text).
  if (util::is_valid_utf8(text)) {
    try {
      util::parse_json(text);
    } catch (const util::JsonError& e) {
      if (got) std::abort();
      std::string_view said = std::get<services::ScanReportError>(read).description;
      bool misfit = said.starts_with("invalid type: ") || said.starts_with("missing field `");
      if (!misfit && said != e.what()) std::abort();
    }
  }
  return 0;
}
