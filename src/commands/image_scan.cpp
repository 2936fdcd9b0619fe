#include "commands/image_scan.hpp"

#include "dispatch/channel.hpp"
#include "platform/process.hpp"
#include "services/scan_report.hpp"
#include "services/scanner_files.hpp"
#include "state/app_state.hpp"
#include "state/client_registry.hpp"
#include "state/compose_support.hpp"
#include "state/scan_cancel.hpp"
#include "util/json_codec_text.hpp"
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

Json progress_message(std::string line) { return Json{{"type", "Progress"}, {"message", std::move(line)}}; }
Json error_message(std::string text) { return Json{{"type", "Error"}, {"message", std::move(text)}}; }
// Written straight from the records into the channel's message: for a large
// report the message as a value would hold about one and a half times the
// report again, and each copy of its text most of the report once more.
void write_result_message(std::string& out, const services::ScanResult& result) {
  out += R"({"type":"Result")";
  auto fields = out.size();
  json_codec::write_text(out, result);  // {"target":…}, never empty: a record writes all its fields
  out[fields] = ',';                    // its brace becomes the comma after the type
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
      dispatch::send_if_any(channel, progress_message(std::move(line)));
    }
  }
  void finish() {
    if (auto line = lines.finish()) {
      last = *line;
      dispatch::send_if_any(channel, progress_message(std::move(*line)));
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
    dispatch::send_if_any(job.channel, error_message(result.failure));
    co_return;
  }
  if (result.exit_code != 0) {
    logging::info(log_target, "the scanner exited with {}", result.exit_code);
    dispatch::send_if_any(job.channel, error_message(forward->last));
    co_return;
  }
  // Read, turned into the page's message and sent on the blocking pool: a
  // large report is let go of as soon as it is read, and its records once
  // they are in the message.
  auto deliver = [report, channel = job.channel] {
    auto parsed = services::read_scan_report(*report);
    // The message is shorter than the report it came from, so room for the
    // report's size is never outgrown.
    auto room = report->size() + 64;
    std::string().swap(*report);
    if (auto* error = std::get_if<services::ScanReportError>(&parsed)) {
      dispatch::send_if_any(channel, error_message(fmt::format("Failed to parse scan output: {}", error->description)));
      return;
    }
    if (!channel) return;
    channel->send_written(room, [&parsed](std::string& out) {
      write_result_message(out, std::get<services::ScanResult>(parsed));
      // The records are let go of before the text goes on to the page.
      parsed = services::ScanResult{};
    });
  };
  co_await runtime::run_blocking(std::move(deliver));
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
  dispatch::send_if_any(channel, Json{{"type", "Scanning"}});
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
