#pragma once
// The shell's HTTP client for web services (the update manifest and its
// package): libcurl with redirects, proxies from the environment and TLS.
// Blocking: callers run it on the blocking pool.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace shell {

class HttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

struct HttpOptions {
  std::chrono::seconds timeout{30};
  std::size_t max_bytes = 512u << 20;
  // Called as bytes arrive with (received so far, total when known); return
  // false to cancel.
  std::function<bool(std::uint64_t received, std::optional<std::uint64_t> total)> progress;
};

// GET; throws HttpError on a transport failure, a cancel, or a body over the
// limit. Any status comes back in the response.
HttpResponse http_get(const std::string& url, const HttpOptions& options = {});

}  // namespace shell
