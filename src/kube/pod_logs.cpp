#include "kube/pod_logs.hpp"

#include "kube/resource.hpp"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace kube {

namespace asio = boost::asio;

namespace {
const Kind kPods{"", "v1", "pods", true};
constexpr std::size_t kReadPiece = 64 * 1024;
}  // namespace

util::Query LogOptions::query() const {
  util::Query q;
  if (!container.empty()) q.emplace_back("container", container);
  if (follow) q.emplace_back("follow", "true");
  if (timestamps) q.emplace_back("timestamps", "true");
  if (previous) q.emplace_back("previous", "true");
  if (tail_lines) q.emplace_back("tailLines", std::to_string(*tail_lines));
  if (since_seconds) q.emplace_back("sinceSeconds", std::to_string(*since_seconds));
  if (!since_time.empty()) q.emplace_back("sinceTime", since_time);
  if (limit_bytes) q.emplace_back("limitBytes", std::to_string(*limit_bytes));
  return q;
}

LogStream::LogStream(std::unique_ptr<BodyStream> body) : body_(std::move(body)) {}
LogStream::~LogStream() = default;

asio::awaitable<std::optional<std::string>> LogStream::next_line() {
  std::optional<std::string> line;
  while (!line) {
    auto nl = pending_.find('\n', scanned_);
    if (nl != std::string::npos) {
      line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      scanned_ = 0;
      if (!line->empty() && line->back() == '\r') line->pop_back();
    } else if (pending_.size() >= kMaxLine) {
      line = pending_.substr(0, kMaxLine);
      pending_.erase(0, kMaxLine);
      scanned_ = 0;
    } else if (ended_) {
      if (pending_.empty()) co_return std::nullopt;
      line = std::move(pending_);
      pending_.clear();
    } else {
      scanned_ = pending_.size();
      auto at = pending_.size();
      pending_.resize(at + kReadPiece);
      auto n = co_await body_->read_some(pending_.data() + at, kReadPiece);
      pending_.resize(at + n);
      if (n == 0) ended_ = true;
    }
  }
  co_return line;
}

void LogStream::close() {
  if (body_) body_->close();
}

asio::awaitable<std::unique_ptr<LogStream>> pod_logs(Client& client, std::string ns, std::string pod, LogOptions options) {
  Request r{.method = Method::get, .path = object_path(kPods, Scope::in(ns), pod) + "/log", .query = options.query()};
  r.headers.emplace_back("Accept", "text/plain, */*");
  r.no_read_limit = options.follow;
  auto body = co_await client.stream(std::move(r));
  co_return std::make_unique<LogStream>(std::move(body));
}

}  // namespace kube
