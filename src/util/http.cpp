/*
 * Runs HTTP requests with libcurl, one blocking transfer per call. http_send and HttpClient::send
 * both end in perform, which lets curl call on_header, on_data and on_progress with a Transfer on
 * its stack as their shared state, and turns the outcome into an HttpResponse or an HttpError. The
 * body is either collected up to max_bytes or, with on_body set, handed on piece by piece after
 * on_head. HttpClient adds a curl share handle, so that its requests can reuse connections, TLS
 * sessions and DNS answers.
 */
#include "util/http.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <memory>
#include <mutex>

namespace util {
namespace {

// State of one perform call; curl hands its address back to the callbacks as `user`. options is
// borrowed and must outlive the transfer.
struct Transfer {
  const HttpOptions* options;
  void* handle = nullptr;
  HttpResponse response;
  bool too_large = false;
  std::uint64_t streamed = 0;  // body bytes handed to on_body
  bool head_told = false;
};

// Calls on_head at most once per transfer: from on_data before the first body bytes, or from
// perform at the end when no body came.
void tell_head(Transfer* t) {
  if (t->head_told || !t->options->on_head) return;
  t->head_told = true;
  auto* c = static_cast<CURL*>(t->handle);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // The final answer's own header (the headers kept are that answer's).
  std::optional<std::uint64_t> declared;
  if (const HttpHeader* length = t->response.header("Content-Length")) {
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(length->value.data(), length->value.data() + length->value.size(), n);
    // The whole value must be a number that fits: "1024" is declared as 1024, while "1024, 1024"
    // stops at the comma and counts as unknown.
    if (ec == std::errc{} && end == length->value.data() + length->value.size()) declared = n;
  }
  t->options->on_head(status, declared);
}

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // curl takes a return value other than n as a failed write and ends the transfer, so returning 0
  // is how this callback cancels or refuses.
  std::size_t n = size * count;
  if (t->options->on_body) {
    tell_head(t);
    long status = 0;
    curl_easy_getinfo(static_cast<CURL*>(t->handle), CURLINFO_RESPONSE_CODE, &status);
    // curl's own progress calls come on a timer, so a body that arrives in one
    // read could reach on_body before progress ever saw its length: report it first.
    t->streamed += n;
    if (t->options->progress) {
      curl_off_t length = -1;
      curl_easy_getinfo(static_cast<CURL*>(t->handle), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      std::optional<std::uint64_t> known;
      if (length > 0) known = static_cast<std::uint64_t>(length);
      if (!t->options->progress(t->streamed, known)) return 0;
    }
    return t->options->on_body(status, std::string_view(data, n)) ? n : 0;
  }
  // Checked before appending, so the body never grows past max_bytes; one of exactly that size
  // passes.
  if (t->response.body.size() + n > t->options->max_bytes) {
    t->too_large = true;
    return 0;
  }
  t->response.body.append(data, n);
  return n;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  std::string_view line(data, n);
  // Each response of a redirect chain starts with its status line.
  if (line.starts_with("HTTP/")) {
    t->response.headers.clear();
    return n;
  }
  auto colon = line.find(':');
  // The blank line that ends the headers has no colon and is skipped. Splitting at the first colon
  // keeps later ones: "a: b:c" gives the value "b:c".
  if (colon == std::string_view::npos) return n;
  t->response.headers.push_back({std::string(trim_blanks(line.substr(0, colon))),
                                 std::string(trim_blanks(line.substr(colon + 1)))});
  return n;
}

// curl's regular progress call; the upload counts are unused. A total of 0 is reported as an
// unknown length, and a nonzero return makes curl end with CURLE_ABORTED_BY_CALLBACK.
int on_progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->options->progress) return 0;
  std::optional<std::uint64_t> known;
  if (total > 0) known = static_cast<std::uint64_t>(total);
  return t->options->progress(static_cast<std::uint64_t>(now), known) ? 0 : 1;
}

// Sizes are compared first because std::equal reads as many characters from b as a has. unsigned
// char matters: std::tolower is undefined for negative values other than EOF.
bool same_text_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

void global_init() {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpResponse perform(const HttpRequest& request, const HttpOptions& options, CURLSH* share);

}  // namespace

// The first match wins when a header is repeated. The pointer leads into headers, so it lasts only
// while that list is left unchanged.
const HttpHeader* HttpResponse::header(std::string_view name) const {
  for (const auto& h : headers)
    if (same_text_ignoring_case(h.name, name)) return &h;
  return nullptr;
}

HttpResponse http_send(const HttpRequest& request, const HttpOptions& options) {
  global_init();
  return perform(request, options, nullptr);
}

struct HttpClient::Shared {
  CURLSH* handle = nullptr;
  // One lock per kind of shared data, as libcurl asks for them.
  std::mutex locks[CURL_LOCK_DATA_LAST];
};

HttpClient::HttpClient(HttpOptions options) : options_(std::move(options)), shared_(std::make_unique<Shared>()) {
  global_init();
  shared_->handle = curl_share_init();
  if (!shared_->handle) throw HttpError("cannot start an HTTP client");
  auto lock = [](CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Shared*>(user)->locks[data].lock();
  };
  auto unlock = [](CURL*, curl_lock_data data, void* user) { static_cast<Shared*>(user)->locks[data].unlock(); };
  curl_share_setopt(shared_->handle, CURLSHOPT_LOCKFUNC, static_cast<curl_lock_function>(lock));
  curl_share_setopt(shared_->handle, CURLSHOPT_UNLOCKFUNC, static_cast<curl_unlock_function>(unlock));
  curl_share_setopt(shared_->handle, CURLSHOPT_USERDATA, shared_.get());
  curl_share_setopt(shared_->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(shared_->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(shared_->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

// Cleanup may still call the lock functions, which works because shared_ and its mutexes are
// destroyed only after this body.
HttpClient::~HttpClient() {
  if (shared_ && shared_->handle) curl_share_cleanup(shared_->handle);
}

HttpResponse HttpClient::send(const HttpRequest& request) const { return perform(request, options_, shared_->handle); }

namespace {

HttpResponse perform(const HttpRequest& request, const HttpOptions& options, CURLSH* share) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw HttpError("cannot start an HTTP request");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
  for (const auto& h : request.headers) {
    std::string line = h.name + ": " + h.value;
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (!next) throw HttpError("cannot build the request headers");
    // The returned list contains the old one, so release must come before reset, which would
    // otherwise free nodes still in use. After a failed append the old list is still owned and the
    // throw frees it.
    headers.release();
    headers.reset(next);
  }
  Transfer transfer{.options = &options};
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  // NOBODY keeps curl from waiting for a body after HEAD. For other methods CUSTOMREQUEST replaces
  // only the method word; no request body is set here.
  if (request.method == "HEAD")
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  else if (request.method != "GET")
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect, too, may lead only to http or https, not to another scheme curl knows, such as
  // file.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // curl reads this number as seconds for the whole transfer, body included; 0 sets no limit.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (options.stall_limit) {
    // Ends a transfer that stays below one byte per second for stall_limit; a slow one that keeps
    // moving goes on.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_limit->count()));
  }
  if (options.user_agent) curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent->c_str());
  if (options.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file->c_str());
  if (share) curl_easy_setopt(c, CURLOPT_SHARE, share);
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  transfer.handle = c;
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  CURLcode rc = curl_easy_perform(c);
  const std::string& url = request.url;
  // Asked first, because a refused oversized body also comes back as CURLE_WRITE_ERROR and would
  // get a vaguer message.
  if (transfer.too_large) throw HttpError(fmt::format("{}: the answer is larger than {} bytes", url, options.max_bytes));
  if (rc == CURLE_ABORTED_BY_CALLBACK || (rc == CURLE_WRITE_ERROR && options.on_body))
    throw HttpError(fmt::format("{}: cancelled", url));
  // The buffer may stay empty, hence the fallback text. The flag is true for a failed TLS
  // handshake, not for a rejected certificate, which has a code of its own.
  if (rc != CURLE_OK)
    throw HttpError(fmt::format("{}: {}", url, *error ? error : curl_easy_strerror(rc)), rc == CURLE_SSL_CONNECT_ERROR);
  // Reached for 404 or 500 as well: a status alone does not throw, so callers must look at it.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &transfer.response.status);
  if (options.on_body) tell_head(&transfer);
  return std::move(transfer.response);
}

}  // namespace

// 404 gives "404 Not Found"; a code missing from the table, such as 299, keeps its number before a
// fixed text.
std::string status_text(long status) {
  static constexpr std::pair<long, std::string_view> kReasons[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  for (const auto& [code, reason] : kReasons)
    if (code == status) return fmt::format("{} {}", status, reason);
  return fmt::format("{} <unknown status code>", status);
}

}  // namespace util
