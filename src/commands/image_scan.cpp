#include "commands/image_scan.hpp"

#include "platform/process.hpp"
#include "services/scanner_files.hpp"
#include "state/app_state.hpp"
#include "state/client_registry.hpp"
#include "state/compose_support.hpp"
#include "state/scan_cancel.hpp"
#include "util/log.hpp"
#include "util/oneshot.hpp"
#include "util/runtime.hpp"
#include "util/trim.hpp"
#include "util/utf8.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <mutex>

namespace commands {

namespace {

namespace fs = std::filesystem;
using boost::asio::awaitable;
using dispatch::AppError;
using dispatch::Json;
using dispatch::Result;

constexpr const char* log_target = "tarnowick_lib::commands::trivy";

// The scanner's report as it is read: only these keys, a missing required one
// fails the whole report.
struct TrivyVuln {
  std::string VulnerabilityID;
  std::string Severity;
  std::string PkgName;
  std::string InstalledVersion;
  std::optional<std::string> FixedVersion;
  std::optional<std::string> Title;
  std::optional<std::string> Description;
  std::optional<std::string> PrimaryURL;
};
TW_JSON_RECORD(TrivyVuln, (VulnerabilityID), (Severity), (PkgName), (InstalledVersion), (FixedVersion), (Title),
               (Description), (PrimaryURL))

struct TrivyResultEntry {
  std::optional<std::string> Target;
  std::optional<std::vector<TrivyVuln>> Vulnerabilities;
};
TW_JSON_RECORD(TrivyResultEntry, (Target), (Vulnerabilities))

struct TrivyOutput {
  std::optional<std::vector<TrivyResultEntry>> Results;
};
TW_JSON_RECORD(TrivyOutput, (Results))

// Upper case of the four severity names as the scanner writes them in any
// case; anything else is not one of them.
std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

ScanResult build_scan_result(TrivyOutput output) {
  ScanResult result;
  if (!output.Results) return result;
  for (auto& entry : *output.Results) {
    if (result.target.empty() && entry.Target) result.target = *entry.Target;
    if (!entry.Vulnerabilities) continue;
    for (auto& v : *entry.Vulnerabilities) {
      // Only ASCII letters can turn one of the four names, so the ASCII
      // upper case is the full case mapping for this test.
      auto upper = upper_ascii(v.Severity);
      if (upper == "CRITICAL")
        ++result.summary.critical;
      else if (upper == "HIGH")
        ++result.summary.high;
      else if (upper == "MEDIUM")
        ++result.summary.medium;
      else if (upper == "LOW")
        ++result.summary.low;
      else
        ++result.summary.unknown;
      result.vulnerabilities.push_back(Vulnerability{std::move(v.VulnerabilityID), std::move(v.Severity),
                                                     std::move(v.PkgName), std::move(v.InstalledVersion),
                                                     std::move(v.FixedVersion), std::move(v.Title),
                                                     std::move(v.Description), std::move(v.PrimaryURL)});
    }
  }
  return result;
}

void send(const dispatch::ChannelPtr& channel, Json message) {
  if (channel) channel->send(std::move(message));
}

Json progress_message(std::string line) { return Json{{"type", "Progress"}, {"message", std::move(line)}}; }
Json error_message(std::string text) { return Json{{"type", "Error"}, {"message", std::move(text)}}; }
Json result_message(const ScanResult& result) {
  Json message{{"type", "Result"}};
  Json fields = json_codec::to_json(result);
  for (auto& [key, value] : fields.items()) message[key] = std::move(value);
  return message;
}

struct ScanJob {
  fs::path executable;
  std::vector<std::string> args;
  std::optional<std::string> docker_host;
  dispatch::ChannelPtr channel;
};

// The standard error reader: lines go out as they complete; the last one is
// what an exit with an error reports.
struct StderrForward {
  dispatch::ChannelPtr channel;
  ScanProgressLines lines;
  std::string last;

  void feed(std::string_view bytes) {
    for (auto& line : lines.feed(bytes)) {
      last = line;
      send(channel, progress_message(std::move(line)));
    }
  }
  void finish() {
    if (auto line = lines.finish()) {
      last = *line;
      send(channel, progress_message(std::move(*line)));
    }
  }
};

// Stops the scanner once the signal fires or its sender is dropped. It waits
// past the scan's end too: the sender stays stored until the next scan or a
// cancel fires it, which then stops nothing.
awaitable<void> watch_cancel(std::shared_ptr<util::OneshotReceiver> receiver, platform::StopFlag stop) {
  try {
    co_await receiver->wait();
  } catch (const std::exception&) {
  }
  stop->store(true);
}

awaitable<void> run_trivy_scan(ScanJob job, std::shared_ptr<util::OneshotReceiver> receiver) {
  auto stop = platform::make_stop_flag();
  auto forward = std::make_shared<StderrForward>();
  forward->channel = job.channel;
  auto report = std::make_shared<std::string>();
  platform::ProcessSpec spec{.program = job.executable.string(), .args = std::move(job.args)};
  // The scanner reads the image from the engine the application is connected
  // to, not from whatever its own defaults would find.
  if (job.docker_host) spec.env.emplace_back("DOCKER_HOST", *job.docker_host);
  platform::PieceSink sink = [forward, report](platform::OutputPipe pipe, std::string_view piece) {
    if (pipe == platform::OutputPipe::err)
      forward->feed(piece);
    else
      report->append(piece);
  };
  runtime::spawn(watch_cancel(receiver, stop));
  auto result = co_await platform::run_process_streaming(std::move(spec), std::move(sink), stop, 4096);
  // Cancelled: the child was killed, nothing more is sent.
  if (result.status == platform::ProcessResult::Status::stopped || stop->load()) co_return;
  forward->finish();
  if (result.status == platform::ProcessResult::Status::not_started) {
    send(job.channel, error_message(result.failure));
    co_return;
  }
  if (result.exit_code != 0) {
    logging::info(log_target, "the scanner exited with {}", result.exit_code);
    send(job.channel, error_message(forward->last));
    co_return;
  }
  auto read = [report] { return read_scan_report(*report); };
  auto parsed = co_await runtime::run_blocking(std::move(read));
  if (auto* error = std::get_if<ScanReportError>(&parsed)) {
    send(job.channel, error_message(fmt::format("Failed to parse scan output: {}", error->description)));
    co_return;
  }
  auto message = result_message(std::get<ScanResult>(parsed));
  send(job.channel, std::move(message));
}

awaitable<Result<void>> scan_image(state::AppState& app, std::string image, std::optional<std::string> db_repository,
                                   dispatch::ChannelPtr channel) {
  auto dir = services::scanner_dir();
  if (!dir) co_return AppError::other("the application data folder cannot be found");
  auto executable = *dir / services::kScannerExecutable;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(executable, ec))) co_return AppError::other("Trivy is not installed");
  // The image is the scanner's last argument: one that starts with "-" would
  // be read as an option.
  if (image.empty() || image.front() == '-') co_return AppError::other(fmt::format("Invalid image reference: {}", image));
  auto cache = *dir / services::kScannerCache;
  fs::create_directories(cache, ec);
  if (ec) co_return AppError::io_error(ec);

  ScanJob job;
  job.executable = executable;
  job.args = trivy_scan_args(util::utf8_lossy(cache.string()), image, db_repository);
  auto current = co_await state::get_current_client(app);
  if (current) job.docker_host = state::docker_host_for(current.value());
  job.channel = channel;

  auto signal = util::make_oneshot();
  co_await state::set_scan_cancel(app, std::move(signal.sender));
  send(channel, Json{{"type", "Scanning"}});
  auto receiver = std::make_shared<util::OneshotReceiver>(std::move(signal.receiver));
  runtime::spawn(run_trivy_scan(std::move(job), std::move(receiver)));
  co_return Result<void>();
}

awaitable<Result<void>> cancel_scan(state::AppState& app) {
  co_await state::cancel_running_scan(app);
  co_return Result<void>();
}

// The length of the UTF-8 sequence a lead byte starts; 0 for a byte that
// starts none.
std::size_t lead_length(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::vector<std::string> trivy_scan_args(std::string_view cache_dir, std::string_view image,
                                         const std::optional<std::string>& db_repository) {
  std::vector<std::string> args{"image",      "--format",     "json",   "--scanners", "vuln",
                                "--image-src", "docker", "--cache-dir", std::string(cache_dir)};
  if (db_repository) {
    auto trimmed = util::trim_whitespace(*db_repository);
    if (!trimmed.empty()) {
      args.emplace_back("--db-repository");
      args.emplace_back(trimmed);
    }
  }
  args.emplace_back(image);
  return args;
}

std::vector<std::string> split_complete_lines(std::string& buffer) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    auto end = buffer.find_first_of("\r\n", start);
    if (end == std::string::npos) break;
    auto line = util::trim_whitespace(std::string_view(buffer).substr(start, end - start));
    if (!line.empty()) lines.emplace_back(line);
    start = buffer.find_first_not_of("\r\n", end);
    if (start == std::string::npos) start = buffer.size();
  }
  buffer.erase(0, start);
  return lines;
}

std::vector<std::string> ScanProgressLines::feed(std::string_view bytes) {
  std::string piece = std::move(held_);
  held_.clear();
  piece.append(bytes);
  // Hold back a character whose bytes are not all here yet.
  std::size_t keep_from = piece.size();
  for (std::size_t back = 1; back <= 3 && back <= piece.size(); ++back) {
    auto c = static_cast<unsigned char>(piece[piece.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    if (lead_length(c) > back) keep_from = piece.size() - back;
    break;
  }
  held_ = piece.substr(keep_from);
  piece.resize(keep_from);
  buffer_ += util::utf8_lossy(piece);
  return split_complete_lines(buffer_);
}

std::optional<std::string> ScanProgressLines::finish() {
  buffer_ += util::utf8_lossy(held_);
  held_.clear();
  auto rest = util::trim_whitespace(buffer_);
  std::optional<std::string> line;
  if (!rest.empty()) line = std::string(rest);
  buffer_.clear();
  return line;
}

std::variant<ScanResult, ScanReportError> read_scan_report(std::string_view report) {
  // Output that is not text is no report.
  std::string_view text = util::is_valid_utf8(report) ? report : std::string_view();
  try {
    return build_scan_result(json_codec::from_json<TrivyOutput>(util::parse_json(text)));
  } catch (const util::JsonError& e) {
    return ScanReportError{e.what()};
  }
}

void register_image_scan_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  table.add_task("scan_image", params<std::string, std::optional<std::string>, dispatch::ChannelPtr>("image", "dbRepository", "channel"),
                 [](state::AppState& app, std::string image, std::optional<std::string> db_repository,
                    dispatch::ChannelPtr channel) {
                   return scan_image(app, std::move(image), std::move(db_repository), std::move(channel));
                 });
  table.add_task("cancel_scan", params<>(), [](state::AppState& app) { return cancel_scan(app); });
}

}  // namespace commands
