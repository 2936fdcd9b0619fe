#pragma once
// The files of the event history: one folder ("events" in the application
// data folder), per connection a current file "events_{h}.jsonl" and rotated
// files "events_{h}_{ms}.jsonl", where h is the connection's host key passed
// through sanitize_name and ms the rotation time in Unix milliseconds.
//
// A file belongs to a connection only by its exact current name or by a
// rotated name whose middle part is a timestamp (13 or more digits), so the
// files of "LOCALHOST:/run/x.sock" (events_LOCALHOST__run_x_sock...) never
// count as files of "LOCALHOST".
#include "dispatch/app_error.hpp"
#include "dispatch/result.hpp"
#include "util/json_codec.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace services {

namespace fs = std::filesystem;

// The statistics of one connection's event files.
struct EventStorageStats {
  std::uint64_t fileSize = 0;
  std::uint64_t eventCount = 0;
  std::string filePath;  // the current file, whether or not it exists
  bool operator==(const EventStorageStats&) const = default;
};
TW_JSON_RECORD(EventStorageStats, (fileSize), (eventCount), (filePath))

// Every character that is not an ASCII letter, digit or "-" becomes "_", one
// per Unicode scalar value (a byte that is not valid UTF-8 counts as one).
std::string sanitize_name(std::string_view host_key);

fs::path current_file_path(const fs::path& folder, std::string_view host_key);
// With the rotation time in Unix milliseconds; the second form takes the clock.
fs::path rotated_file_path(const fs::path& folder, std::string_view host_key, std::int64_t unix_ms);
fs::path rotated_file_path(const fs::path& folder, std::string_view host_key);

// The application data folder joined with "events"; creates nothing.
// ShellError when the data folder cannot be resolved.
dispatch::Result<fs::path> events_dir();

enum class EventFileKind { none, current, rotated };
// What a file name is to the connection with sanitized key `h`.
EventFileKind classify_event_file(std::string_view file_name, std::string_view h);

// The connection's regular files in `folder`: rotated files oldest first (by
// name), then the current file when it exists. IoError when the folder or an
// entry's type cannot be read.
dispatch::Result<std::vector<fs::path>> list_event_files(const fs::path& folder, std::string_view host_key);

// Bytes and lines of the connection's files (every LF ends a line, an
// unterminated last line counts too). IoError when a file cannot be read or
// is not valid UTF-8.
dispatch::Result<EventStorageStats> scan_event_files(const fs::path& folder, std::string_view host_key);

// Deletes the connection's files; the first failure stops with IoError.
dispatch::Result<void> delete_event_files(const fs::path& folder, std::string_view host_key);

// The whole file, nothing when it does not exist, IoError for any other failure.
dispatch::Result<std::optional<std::string>> read_whole_file(const fs::path& path);

// Whether the bytes are valid UTF-8 (quick on ASCII).
bool is_text(std::string_view bytes);

// IoError "stream did not contain valid UTF-8", as readers of text files report it.
dispatch::AppError invalid_utf8_error();

// IoError of what errno holds, for a system call that has just failed.
dispatch::AppError io_error_errno();

}  // namespace services
