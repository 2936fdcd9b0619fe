#pragma once
// The shell's HTTP client for its own web services (the update manifest and
// its package): the core's HTTP client with the application's User-Agent.
// Blocking: callers run it on the blocking pool.
#include "util/http.hpp"

#include <string>

namespace shell {

using HttpError = util::HttpError;
using HttpResponse = util::HttpResponse;
using HttpOptions = util::HttpOptions;

// GET; throws HttpError on a transport failure, a cancel, or a body over the
// limit. Any status comes back in the response.
HttpResponse http_get(const std::string& url, const HttpOptions& options = {});

}  // namespace shell
