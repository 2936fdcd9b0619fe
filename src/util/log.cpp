#include "util/log.hpp"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>

namespace logging {
namespace {

std::atomic<Level> current_level{Level::info};

// Keep-one rotation: a file that would grow past the limit is discarded and
// started afresh, so no older file is ever left beside it.
class LogFile {
 public:
  void open(const std::filesystem::path& path, std::uintmax_t limit) {
    path_ = path;
    limit_ = limit;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    size_ = std::filesystem::exists(path, ec) ? std::filesystem::file_size(path, ec) : 0;
    if (ec) size_ = 0;
    out_.open(path, std::ios::binary | std::ios::app);
  }
  void write(const std::string& line) {
    if (!out_.is_open()) return;
    if (size_ > 0 && size_ + line.size() > limit_) {
      out_.close();
      out_.open(path_, std::ios::binary | std::ios::trunc);
      size_ = 0;
    }
    out_ << line;
    out_.flush();
    size_ += line.size();
  }

 private:
  std::filesystem::path path_;
  std::uintmax_t limit_ = 0;
  std::uintmax_t size_ = 0;
  std::ofstream out_;
};

struct Targets {
  std::mutex mutex;
  bool to_stdout = true;
  LogFile file;
  FeedSink feed;
};

// Never destroyed: threads that end on their own (an SSH forward closing its
// session, a watcher's last line) may still log while the process runs its
// exit-time destructors, and a destroyed mutex or stream there is a crash at
// exit. Each line is flushed as written, so nothing is lost by not closing.
Targets& targets() {
  static Targets& t = *new Targets;
  return t;
}

std::string_view colour_of(Level level) {
  switch (level) {
    case Level::error: return "\x1b[31m";
    case Level::warn: return "\x1b[33m";
    case Level::info: return "\x1b[92m";
    case Level::debug: return "\x1b[37m";
    case Level::trace: return "\x1b[36m";
  }
  return "";
}

}  // namespace

Level parse_level(std::string_view name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "error") return Level::error;
  if (lower == "warn") return Level::warn;
  if (lower == "debug") return Level::debug;
  if (lower == "trace") return Level::trace;
  return Level::info;
}

std::string_view level_name(Level level) {
  switch (level) {
    case Level::error: return "ERROR";
    case Level::warn: return "WARN";
    case Level::info: return "INFO";
    case Level::debug: return "DEBUG";
    case Level::trace: return "TRACE";
  }
  return "INFO";
}

void set_level(Level level) { current_level = level; }
Level level() { return current_level; }
bool enabled(Level lv) { return static_cast<int>(lv) >= static_cast<int>(current_level.load()); }

std::string format_record(Level lv, std::string_view target, std::string_view message,
                          std::chrono::system_clock::time_point when) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) gmtime_r(&t, &tm);
  return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}{}\x1b[0m][{}] {}", tm.tm_year + 1900,
                     tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, colour_of(lv),
                     level_name(lv), target, message);
}

void init(Config config) {
  Targets& t = targets();
  std::lock_guard lock(t.mutex);
  t.to_stdout = config.to_stdout;
  if (!config.file.empty()) t.file.open(config.file, config.file_limit);
  t.feed = std::move(config.feed);
}

void set_feed(FeedSink feed) {
  Targets& t = targets();
  std::lock_guard lock(t.mutex);
  t.feed = std::move(feed);
}

void write(Level lv, std::string_view target, std::string_view message) {
  if (!enabled(lv)) return;
  std::string line = format_record(lv, target, message, std::chrono::system_clock::now());
  Targets& t = targets();
  FeedSink feed;
  {
    std::lock_guard lock(t.mutex);
    if (t.to_stdout) {
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
    }
    t.file.write(line + "\n");
    feed = t.feed;
  }
  // Outside the lock: the feed may log itself or take its own locks.
  if (feed) feed(lv, line);
}

}  // namespace logging
