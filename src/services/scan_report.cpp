#include "services/scan_report.hpp"

#include "util/json_cursor.hpp"
#include "util/utf8.hpp"

#include <fmt/format.h>

#include <array>

namespace services {

namespace {

using util::JsonCursor;
using Kind = JsonCursor::Kind;

constexpr std::array<std::string_view, 8> kFields{"VulnerabilityID", "Severity",    "PkgName",     "InstalledVersion",
                                                  "FixedVersion",    "Title",       "Description", "PrimaryURL"};
constexpr std::size_t kRequired = 4;  // the first four

const std::string kReport = json_diag::record("TrivyOutput");
const std::string kEntry = json_diag::record("TrivyResultEntry");
const std::string kFinding = json_diag::record("TrivyVuln");

// The report read from the cursor in the order of its text, so the first
// thing wrong in it is the one reported: a value of the wrong kind as soon as
// it is seen (a string once read whole, an array or object at its opening),
// a missing field at the end of its object.
class ReportReader {
 public:
  explicit ReportReader(JsonCursor& in) : in_(in) {}

  ScanResult read() {
    expect_object(kReport);
    std::string_view key;
    while (in_.next_key(key)) {
      if (key == "Results")
        results();
      else
        in_.skip();
    }
    in_.finish();
    return std::move(result_);
  }

 private:
  // What stands where an `expected` value should: refused with its description.
  [[noreturn]] void refuse(std::string_view expected) {
    switch (in_.peek()) {
      case Kind::object: throw json_diag::invalid_type_text("map", expected);
      case Kind::array: throw json_diag::invalid_type_text("sequence", expected);
      case Kind::string: {
        std::string scratch;
        auto text = in_.string(scratch);
        throw json_diag::invalid_type_text(fmt::format("string {:?}", text), expected);
      }
      default: throw json_diag::invalid_type(in_.tree(), expected);
    }
  }
  // True for null where null may stand (it is then read).
  bool null_if_allowed(bool allowed) {
    if (!allowed || in_.peek() != Kind::null) return false;
    in_.null();
    return true;
  }
  void expect_object(std::string_view expected) {
    if (in_.peek() != Kind::object) refuse(expected);
    in_.begin_object();
  }
  // A list that may be null; false when it was.
  bool begin_list() {
    if (null_if_allowed(true)) return false;
    if (in_.peek() != Kind::array) refuse(json_diag::a_sequence);
    in_.begin_array();
    return true;
  }

  void results() {
    if (!begin_list()) return;
    while (in_.next_item()) entry();
  }

  void entry() {
    expect_object(kEntry);
    std::string_view key;
    while (in_.next_key(key)) {
      if (key == "Target") {
        if (null_if_allowed(true)) continue;
        if (in_.peek() != Kind::string) refuse(json_diag::a_string);
        std::string target;
        in_.string_into(target);
        if (result_.target.empty()) result_.target = std::move(target);
      } else if (key == "Vulnerabilities") {
        if (!begin_list()) continue;
        while (in_.next_item()) finding();
      } else {
        in_.skip();
      }
    }
  }

  void finding() {
    expect_object(kFinding);
    Vulnerability v;
    std::array<bool, kFields.size()> seen{};
    std::string_view key;
    while (in_.next_key(key)) {
      std::size_t field = 0;
      while (field < kFields.size() && kFields[field] != key) ++field;
      if (field == kFields.size()) {
        in_.skip();
        continue;
      }
      if (null_if_allowed(field >= kRequired)) continue;
      if (in_.peek() != Kind::string) refuse(json_diag::a_string);
      seen[field] = true;
      std::string text;
      in_.string_into(text);
      switch (field) {
        case 0: v.id = std::move(text); break;
        case 1: v.severity = std::move(text); break;
        case 2: v.pkg_name = std::move(text); break;
        case 3: v.installed_version = std::move(text); break;
        case 4: v.fixed_version = std::move(text); break;
        case 5: v.title = std::move(text); break;
        case 6: v.description = std::move(text); break;
        default: v.primary_url = std::move(text); break;
      }
    }
    for (std::size_t i = 0; i < kRequired; ++i)
      if (!seen[i]) throw json_diag::missing_field(kFields[i]);
    count(v.severity);
    result_.vulnerabilities.push_back(std::move(v));
  }

  // Only ASCII letters can spell the four names, so the ASCII upper case
  // decides as a full case mapping would.
  void count(std::string_view severity) {
    std::string upper(severity);
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    auto& s = result_.summary;
    if (upper == "CRITICAL")
      ++s.critical;
    else if (upper == "HIGH")
      ++s.high;
    else if (upper == "MEDIUM")
      ++s.medium;
    else if (upper == "LOW")
      ++s.low;
    else
      ++s.unknown;
  }

  JsonCursor& in_;
  ScanResult result_;
};

}  // namespace

std::variant<ScanResult, ScanReportError> read_scan_report(std::string_view report) {
  std::string_view text = util::is_valid_utf8(report) ? report : std::string_view();
  try {
    util::JsonCursor in(text, util::JsonKeys::strict);
    return ReportReader(in).read();
  } catch (const util::JsonError& e) {
    return ScanReportError{e.what()};
  } catch (const util::JsonCursor::Miss&) {
  }
  // The cursor gives up exactly where the strict reader fails: its message says why.
  util::Json tree;
  try {
    tree = util::parse_json(text);
  } catch (const util::JsonError& e) {
    return ScanReportError{e.what()};
  }
  // Should the two readers ever differ, the report is read from the tree's own text.
  try {
    const std::string written = util::dump_json(tree);
    util::JsonCursor again(written, util::JsonKeys::strict);
    return ReportReader(again).read();
  } catch (const util::JsonError& e) {
    return ScanReportError{e.what()};
  } catch (const util::JsonCursor::Miss&) {
  }
  return ScanReportError{"the JSON text cannot be read"};
}

}  // namespace services
