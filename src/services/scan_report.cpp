#include "services/scan_report.hpp"

#include "util/json_events.hpp"
#include "util/utf8.hpp"

#include <fmt/format.h>

#include <array>

namespace services {

namespace {

// Where a value stands in the report, which says what it may be.
enum class Slot { root, results, entry, target, vulnerabilities, finding, field, ignored };
enum class Frame { root, results, entry, vulnerabilities, finding, skipped_object, skipped_array };

constexpr std::array<std::string_view, 8> kFields{"VulnerabilityID", "Severity",    "PkgName",     "InstalledVersion",
                                                  "FixedVersion",    "Title",       "Description", "PrimaryURL"};
constexpr std::size_t kRequired = 4;  // the first four

class ReportReader : public util::JsonEvents {
 public:
  ScanResult result;

  void scalar(const util::Json& value) override {
    Slot s = slot();
    if (s == Slot::ignored) return;
    bool null_allowed = s == Slot::results || s == Slot::target || s == Slot::vulnerabilities ||
                        (s == Slot::field && field_ >= kRequired);
    if (value.is_null() && null_allowed) return;
    throw json_diag::invalid_type(value, expected(s));
  }
  void string(std::string&& text) override {
    Slot s = slot();
    if (s == Slot::ignored) return;
    if (s == Slot::target) {
      if (result.target.empty()) result.target = std::move(text);
      return;
    }
    if (s != Slot::field) throw json_diag::invalid_type_text(fmt::format("string {:?}", text), expected(s));
    seen_[field_] = true;
    switch (field_) {
      case 0: current_.id = std::move(text); break;
      case 1: current_.severity = std::move(text); break;
      case 2: current_.pkg_name = std::move(text); break;
      case 3: current_.installed_version = std::move(text); break;
      case 4: current_.fixed_version = std::move(text); break;
      case 5: current_.title = std::move(text); break;
      case 6: current_.description = std::move(text); break;
      default: current_.primary_url = std::move(text); break;
    }
  }
  void start_object() override {
    Slot s = slot();
    switch (s) {
      case Slot::root: frames_.push_back(Frame::root); break;
      case Slot::entry: frames_.push_back(Frame::entry); break;
      case Slot::finding:
        current_ = Vulnerability{};
        seen_ = {};
        frames_.push_back(Frame::finding);
        break;
      case Slot::ignored: frames_.push_back(Frame::skipped_object); break;
      default: throw json_diag::invalid_type_text("map", expected(s));
    }
    key_.clear();
  }
  void key(std::string&& name) override { key_ = std::move(name); }
  void end_object() override {
    Frame done = frames_.back();
    frames_.pop_back();
    if (done != Frame::finding) return;
    for (std::size_t i = 0; i < kRequired; ++i)
      if (!seen_[i]) throw json_diag::missing_field(kFields[i]);
    count(current_.severity);
    result.vulnerabilities.push_back(std::move(current_));
  }
  void start_array() override {
    Slot s = slot();
    switch (s) {
      case Slot::results: frames_.push_back(Frame::results); break;
      case Slot::vulnerabilities: frames_.push_back(Frame::vulnerabilities); break;
      case Slot::ignored: frames_.push_back(Frame::skipped_array); break;
      default: throw json_diag::invalid_type_text("sequence", expected(s));
    }
  }
  void end_array() override { frames_.pop_back(); }

 private:
  Slot slot() {
    if (frames_.empty()) return Slot::root;
    switch (frames_.back()) {
      case Frame::root: return key_ == "Results" ? Slot::results : Slot::ignored;
      case Frame::results: return Slot::entry;
      case Frame::entry:
        if (key_ == "Target") return Slot::target;
        return key_ == "Vulnerabilities" ? Slot::vulnerabilities : Slot::ignored;
      case Frame::vulnerabilities: return Slot::finding;
      case Frame::finding:
        for (std::size_t i = 0; i < kFields.size(); ++i)
          if (key_ == kFields[i]) {
            field_ = i;
            return Slot::field;
          }
        return Slot::ignored;
      default: return Slot::ignored;
    }
  }
  std::string expected(Slot s) const {
    switch (s) {
      case Slot::root: return json_diag::record("TrivyOutput");
      case Slot::entry: return json_diag::record("TrivyResultEntry");
      case Slot::finding: return json_diag::record("TrivyVuln");
      case Slot::results:
      case Slot::vulnerabilities: return "a sequence";
      default: return "a string";
    }
  }
  // Only ASCII letters can spell the four names, so the ASCII upper case
  // decides as a full case mapping would.
  void count(std::string_view severity) {
    std::string upper(severity);
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    auto& s = result.summary;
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

  std::vector<Frame> frames_;
  std::string key_;
  std::size_t field_ = 0;
  Vulnerability current_;
  std::array<bool, kFields.size()> seen_{};
};

}  // namespace

std::variant<ScanResult, ScanReportError> read_scan_report(std::string_view report) {
  std::string_view text = util::is_valid_utf8(report) ? report : std::string_view();
  ReportReader reader;
  try {
    util::read_json_events(text, reader);
  } catch (const util::JsonError& e) {
    return ScanReportError{e.what()};
  }
  return std::move(reader.result);
}

}  // namespace services
