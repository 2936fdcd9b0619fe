#pragma once
// A tool's release file downloaded to disk: each piece hashed (SHA-256) and
// written as it arrives, never held whole, with progress per piece. Shared by
// the installations of the tools the application manages (k3d, Helm).
#include "dispatch/app_error.hpp"
#include "dispatch/result.hpp"
#include "util/http.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace services {

struct DownloadedFile {
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;  // the length the answer declared
  std::string sha256;                  // 64 lower-case hexadecimal digits
};

// After each piece is written: bytes so far and the declared length.
using DownloadProgress = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

// Blocking: run it on the blocking pool. GETs `url` with `options` (its
// on_head and on_body are this function's) into `file`, created or
// truncated, never through a link, and flushed to disk before it returns.
// A status from 400 to 599 fails as the HTTP client's status error
// ("HTTP status client error (404 Not Found) for url (…)"), a transport
// failure with its text (both ReqwestError), a file that cannot be written
// with IoError; on failure the partial file is removed.
dispatch::Result<DownloadedFile> download_hashed(const std::string& url, const std::filesystem::path& file,
                                                 util::HttpOptions options, const DownloadProgress& progress);

// The HTTP client's error for a status from 400 to 599.
std::string http_status_error_text(long status, const std::string& url);

}  // namespace services
