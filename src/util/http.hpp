#pragma once
// HTTP for web services (registries, release downloads, update manifests):
// libcurl with redirects, proxies from the environment and TLS with
// certificate verification. Blocking: callers run it on the blocking pool.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// A transport failure, a time limit, a cancel, or a body over the limit;
// the text is the client's description, prefixed with the address.
class HttpError : public std::runtime_error {
 public:
  explicit HttpError(const std::string& text, bool no_tls_answer = false)
      : std::runtime_error(text), no_tls_answer_(no_tls_answer) {}
  // An https address whose server did not answer the TLS handshake as a TLS
  // server (a plain-HTTP server, for instance).
  bool no_tls_answer() const noexcept { return no_tls_answer_; }

 private:
  bool no_tls_answer_;
};

struct HttpHeader {
  std::string name;
  std::string value;  // as sent, without the line end and surrounding blanks
};

struct HttpOptions {
  // The whole exchange; zero: no limit (a long download whose pieces go to
  // on_body; connecting still has its own limit).
  std::chrono::seconds timeout{30};
  std::size_t max_bytes = 512u << 20;
  // Sent as User-Agent when set; none otherwise.
  std::optional<std::string> user_agent;
  // Certificates trusted instead of the system's when set.
  std::optional<std::string> ca_file;
  // Called as bytes arrive with (received so far, total when known); return
  // false to cancel.
  std::function<bool(std::uint64_t received, std::optional<std::uint64_t> total)> progress;
  // When set, each piece of the final answer's body goes here as it arrives,
  // with that answer's status, instead of into the response (nor is
  // max_bytes applied); return false to stop the transfer (a cancel).
  std::function<bool(long status, std::string_view piece)> on_body;
  // With on_body: called once before the final answer's first piece (or after
  // the exchange when that answer has no body) with its status and the length
  // its Content-Length declares, if any.
  std::function<void(long status, std::optional<std::uint64_t> length)> on_head;
  // When set, a transfer that receives nothing for this long fails; the
  // whole-exchange timeout (0: none) still applies.
  std::optional<std::chrono::seconds> stall_limit;
};

struct HttpRequest {
  std::string method = "GET";  // GET, HEAD, POST, ...
  std::string url;
  std::vector<HttpHeader> headers;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  std::vector<HttpHeader> headers;  // of the last response when redirects were followed

  // The first header of that name, compared without regard to case.
  const HttpHeader* header(std::string_view name) const;
};

// Throws HttpError; any status comes back in the response. A custom
// Authorization header is never sent on to another host after a redirect.
HttpResponse http_send(const HttpRequest& request, const HttpOptions& options = {});

// A client whose requests share one cache of connections, TLS sessions and
// name lookups, so a run of requests to one service keeps one connection
// and one handshake. Safe to use from several threads at once.
class HttpClient {
 public:
  explicit HttpClient(HttpOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // As http_send, with this client's options.
  HttpResponse send(const HttpRequest& request) const;

 private:
  struct Shared;
  HttpOptions options_;
  std::unique_ptr<Shared> shared_;
};

// "404 Not Found": the code and its canonical reason phrase, or the code and
// "<unknown status code>".
std::string status_text(long status);

}  // namespace util
