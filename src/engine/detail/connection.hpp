#pragma once
// One connection to an engine over the endpoint's transport. Every operation
// runs on the connection's strand; the deadline closes the connection when it
// passes, so whatever is pending fails and timed_out() tells why.
#include "engine/endpoint.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <chrono>
#include <memory>
#include <string_view>
#include <tuple>
#include <variant>

namespace engine::detail {

namespace asio = boost::asio;
using error_code = boost::system::error_code;
using Strand = asio::strand<asio::io_context::executor_type>;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Strand strand, Endpoint endpoint, std::shared_ptr<asio::ssl::context> tls);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const Strand& strand() const { return strand_; }
  const Endpoint& endpoint() const { return endpoint_; }

  // Throws EngineError: connect, or timeout/cancelled.
  asio::awaitable<void> connect();
  // End of stream is reported as asio::error::eof, whatever the transport.
  asio::awaitable<std::tuple<error_code, std::size_t>> read_some(asio::mutable_buffer into);
  asio::awaitable<error_code> write(std::string_view first, std::string_view second = {});
  void shutdown_send();
  void close();
  bool is_open() const;

  // After `limit` the connection is closed; disarm() or a new arm() replaces it.
  void arm(std::chrono::milliseconds limit);
  void disarm();
  bool timed_out() const { return timed_out_; }
  std::chrono::milliseconds limit() const { return limit_; }

  // The client's error for a failed transfer: timeout when the deadline closed
  // the connection, cancelled when the caller cancelled, else a broken connection.
  [[noreturn]] void fail(error_code ec) const;

  boost::beast::flat_buffer buffer;  // bytes received but not yet parsed
  bool reused = false;               // served an earlier request

 private:
  using Unix = asio::local::stream_protocol::socket;
  using Tcp = asio::ip::tcp::socket;
  using Tls = asio::ssl::stream<asio::ip::tcp::socket>;

  asio::awaitable<void> connect_tcp(Tcp& socket);

  Strand strand_;
  Endpoint endpoint_;
  std::shared_ptr<asio::ssl::context> tls_;
  std::variant<std::monostate, Unix, Tcp, Tls> stream_;
  asio::ip::tcp::resolver* resolver_ = nullptr;  // while a name is being resolved
  asio::steady_timer timer_;
  std::uint64_t generation_ = 0;
  std::chrono::milliseconds limit_{0};
  bool timed_out_ = false;
  bool connected_ = false;
};

}  // namespace engine::detail
