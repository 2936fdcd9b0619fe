#pragma once
// HTTP/1.1 on a Connection: the request head we send and Beast's parser for
// what comes back, fed by reads that honour the connection's deadline and the
// caller's cancellation.
#include "engine/detail/connection.hpp"
#include "engine/request.hpp"

#include <boost/beast/http/basic_parser.hpp>

#include <optional>
#include <string>

namespace engine::detail {

namespace http = boost::beast::http;

class ReplyParser final : public http::basic_parser<false> {
 public:
  ReplyParser();
  int status = 0;
  Headers headers;
  std::optional<std::uint64_t> content_length;
  std::string body;  // body bytes parsed and not yet taken

 private:
  void on_request_impl(http::verb, boost::beast::string_view, boost::beast::string_view, int,
                       error_code&) override {}
  void on_response_impl(int code, boost::beast::string_view, int, error_code&) override { status = code; }
  void on_field_impl(http::field, boost::beast::string_view name, boost::beast::string_view value,
                     error_code&) override {
    headers.emplace_back(std::string(name), std::string(value));
  }
  void on_header_impl(error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) override;
  std::size_t on_body_impl(boost::beast::string_view piece, error_code&) override {
    body.append(piece.data(), piece.size());
    return piece.size();
  }
  void on_chunk_header_impl(std::uint64_t, boost::beast::string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, boost::beast::string_view piece, error_code&) override {
    body.append(piece.data(), piece.size());
    return piece.size();
  }
  void on_finish_impl(error_code&) override {}
};

// The request line and headers, ending with the blank line. Throws EngineError
// (protocol) for a header name or value that would break the head.
std::string request_head(Method method, std::string_view target, const Endpoint& endpoint, const Headers& headers,
                         std::optional<std::string_view> content_type, std::optional<std::uint64_t> content_length);

enum class ReadGoal { header, body_piece, complete };

// Feeds the parser until the goal is reached. Returns false when the
// connection ended before the first byte of a reply (a kept connection the
// engine had closed); throws EngineError for anything else that goes wrong.
asio::awaitable<bool> read_reply(Connection& connection, ReplyParser& parser, ReadGoal goal);

// The engine's "message" from a JSON error body, else the body's text.
std::string engine_message(std::string_view body);

}  // namespace engine::detail
