/*
 * Writes the head of an HTTP/1.1 request and drives the parser over the reply. read_reply()
 * alternates between parsing what the connection's buffer holds and reading more, until the parser
 * has the header, some body or the whole message. Bytes not yet parsed stay in the buffer for the
 * next call, so connection and parser belong together for the length of a reply.
 */
#include "engine/detail/http.hpp"

#include "engine/error.hpp"

#include <boost/beast/http/error.hpp>
#include <fmt/format.h>

#include <algorithm>

namespace engine::detail {

namespace {
constexpr std::size_t kReadSize = 64 * 1024;

std::string_view method_name(Method m) {
  switch (m) {
    case Method::get: return "GET";
    case Method::post: return "POST";
    case Method::put: return "PUT";
    case Method::delete_: return "DELETE";
    case Method::head: return "HEAD";
  }
  return "GET";
}

bool safe_header_text(std::string_view s) { return s.find_first_of("\r\n") == std::string_view::npos && s.find('\0') == std::string_view::npos; }

// A finished reply also meets body_piece, so a caller at the end of a body is not left reading.
bool reached(const ReplyParser& p, ReadGoal goal) {
  switch (goal) {
    case ReadGoal::header: return p.is_header_done();
    case ReadGoal::body_piece: return p.is_done() || !p.body.empty();
    case ReadGoal::complete: return p.is_done();
  }
  return true;
}
}  // namespace

ReplyParser::ReplyParser() {
  // Bodies may be of any length, so Beast's default limit is lifted; eager parsing carries on from
  // the header into the body in one put().
  body_limit(boost::none);
  header_limit(64 * 1024);
  eager(true);
}

void ReplyParser::on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) {
  if (length) {
    content_length = *length;
    // The announced length is only a hint: 5 GiB announced reserves 16 MiB, and the string grows
    // as data arrives.
    body.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*length, 16 * 1024 * 1024)));
  }
}

std::string request_head(Method method, std::string_view target, const Endpoint& endpoint, const Headers& headers,
                         std::optional<std::string_view> content_type, std::optional<std::uint64_t> content_length) {
  std::string head;
  head.reserve(256 + target.size());
  head.append(method_name(method)).append(" ").append(target).append(" HTTP/1.1\r\nHost: ");
  if (endpoint.transport == Transport::unix_socket) {
    head.append("localhost");
  } else if (endpoint.host.find(':') != std::string::npos) {
    // The host is stored without brackets: ::1 with port 2375 goes out as [::1]:2375.
    head.append(fmt::format("[{}]:{}", endpoint.host, endpoint.port));
  } else {
    head.append(fmt::format("{}:{}", endpoint.host, endpoint.port));
  }
  head.append("\r\nUser-Agent: Tarnowick\r\n");
  for (const auto& [name, value] : headers) {
    // A line break in either part would start another header line, and a colon would end the name
    // early.
    if (name.empty() || !safe_header_text(name) || name.find(':') != std::string::npos || !safe_header_text(value))
      throw EngineError::protocol(fmt::format("the request header \"{}\" cannot be sent", name));
    head.append(name).append(": ").append(value).append("\r\n");
  }
  if (content_type) head.append("Content-Type: ").append(*content_type).append("\r\n");
  if (content_length) head.append(fmt::format("Content-Length: {}\r\n", *content_length));
  head.append("\r\n");
  return head;
}

asio::awaitable<bool> read_reply(Connection& c, ReplyParser& p, ReadGoal goal) {
  for (;;) {
    if (reached(p, goal)) co_return true;
    if (c.buffer.size() > 0) {
      error_code ec;
      auto used = p.put(c.buffer.data(), ec);
      c.buffer.consume(used);
      if (ec && ec != http::error::need_more)
        throw EngineError::protocol(fmt::format("malformed HTTP reply ({})", ec.message()));
      if (!ec && used > 0) continue;
      // need_more can come with a body piece already parsed.
      if (reached(p, goal)) co_return true;
    }
    auto [ec, n] = co_await c.read_some(c.buffer.prepare(kReadSize));
    // Nothing of a reply has come and the peer is gone: report false rather than throw, unless the
    // deadline closed the connection.
    if (ec && !c.timed_out() && !p.got_some() &&
        (ec == asio::error::eof || ec == asio::error::connection_reset || ec == asio::error::broken_pipe))
      co_return false;
    if (ec == asio::error::eof && !c.timed_out()) {
      // A body with neither length nor chunking ends when the connection closes; put_eof()
      // finishes that one and reports an error for a reply cut short.
      error_code eof_ec;
      p.put_eof(eof_ec);
      if (eof_ec) throw EngineError::broken(c.endpoint().text, "the engine closed the connection in the middle of a reply");
      continue;
    }
    if (ec) c.fail(ec);
    c.buffer.commit(n);
  }
}

std::string engine_message(std::string_view body) {
  if (auto j = try_parse_json(body); j && j->is_object()) {
    auto it = j->find("message");
    if (it != j->end() && it->is_string()) return it->get<std::string>();
  }
  // Other text, including JSON without a string message, comes back trimmed; blank text gives an
  // empty string.
  auto first = body.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  auto last = body.find_last_not_of(" \t\r\n");
  return std::string(body.substr(first, last - first + 1));
}

}  // namespace engine::detail
