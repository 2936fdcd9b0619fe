/*
 * Carries bytes between the client and an engine over a local socket, plain TCP or TLS, whichever
 * connect() has put into stream_. Reads and writes pick that alternative and hand errors back as
 * codes, which fail() can turn into exceptions. The deadline set by arm() works by closing the
 * socket: the pending operation then ends with an error, and timed_out_ tells that apart from a
 * caller's cancellation. No lock guards this state, so callers must stay on the strand.
 */
#include "engine/detail/connection.hpp"

#include "engine/error.hpp"
#include "util/nothrow_awaitable.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/write.hpp>

#include <array>

namespace engine::detail {

Connection::Connection(Strand strand, Endpoint endpoint, std::shared_ptr<asio::ssl::context> tls)
    : strand_(std::move(strand)), endpoint_(std::move(endpoint)), tls_(std::move(tls)), timer_(strand_) {}

asio::awaitable<void> Connection::connect() {
  // Tests timed_out_ first, because close() from the timer also makes the pending step end in
  // operation_aborted, which would otherwise read as a cancellation.
  auto failed = [this](error_code ec) {
    if (timed_out_) throw EngineError::timeout(limit_);
    if (ec == asio::error::operation_aborted) throw EngineError::cancelled();
    throw EngineError::connect(endpoint_.text, ec.message());
  };
  switch (endpoint_.transport) {
    case Transport::unix_socket: {
      auto& socket = stream_.emplace<Unix>(strand_);
      Unix::endpoint_type target;
      // The endpoint constructor throws when the path is too long for a socket address; that too
      // becomes an EngineError.
      try {
        target = Unix::endpoint_type(endpoint_.path);
      } catch (const boost::system::system_error& e) {
        failed(e.code());
      }
      auto [ec] = co_await socket.async_connect(target, util::nothrow_awaitable);
      if (ec) failed(ec);
      break;
    }
    case Transport::tcp:
      co_await connect_tcp(stream_.emplace<Tcp>(strand_));
      break;
    case Transport::tls: {
      auto& stream = stream_.emplace<Tls>(strand_, *tls_);
      co_await connect_tcp(stream.next_layer());
      // Server name indication carries DNS names only, so it is set just when the host does not
      // parse as an address; the verify callback gets the host in both cases.
      error_code parse_ec;
      asio::ip::make_address(endpoint_.host, parse_ec);
      if (parse_ec) SSL_set_tlsext_host_name(stream.native_handle(), endpoint_.host.c_str());
      stream.set_verify_callback(asio::ssl::host_name_verification(endpoint_.host));
      auto [ec] = co_await stream.async_handshake(asio::ssl::stream_base::client, util::nothrow_awaitable);
      if (ec) failed(ec);
      break;
    }
  }
  connected_ = true;
}

asio::awaitable<void> Connection::connect_tcp(Tcp& socket) {
  auto failed = [this](error_code ec) {
    if (timed_out_) throw EngineError::timeout(limit_);
    if (ec == asio::error::operation_aborted) throw EngineError::cancelled();
    throw EngineError::connect(endpoint_.text, ec.message());
  };
  asio::ip::tcp::resolver resolver(strand_);
  // Lets close() cancel a lookup in progress; it points at a local, so it is cleared once the wait
  // ends.
  resolver_ = &resolver;
  auto [rec, results] =
      co_await resolver.async_resolve(endpoint_.host, std::to_string(endpoint_.port), util::nothrow_awaitable);
  resolver_ = nullptr;
  if (rec) failed(rec);
  // A deadline that passed just as the lookup finished found no open socket to close; without this
  // test async_connect would open one with no limit left on it.
  if (timed_out_) failed(asio::error::operation_aborted);
  auto [cec, where] = co_await asio::async_connect(socket, results, util::nothrow_awaitable);
  if (cec) failed(cec);
  error_code ignored;
  socket.set_option(asio::ip::tcp::no_delay(true), ignored);
}

asio::awaitable<std::tuple<error_code, std::size_t>> Connection::read_some(asio::mutable_buffer into) {
  if (auto* s = std::get_if<Unix>(&stream_)) co_return co_await s->async_read_some(into, util::nothrow_awaitable);
  if (auto* s = std::get_if<Tcp>(&stream_)) co_return co_await s->async_read_some(into, util::nothrow_awaitable);
  if (auto* s = std::get_if<Tls>(&stream_)) {
    auto [ec, n] = co_await s->async_read_some(into, util::nothrow_awaitable);
    // A peer that closes without close_notify ends the stream like a plain EOF.
    if (ec == asio::ssl::error::stream_truncated) ec = asio::error::eof;
    co_return std::tuple{ec, n};
  }
  co_return std::tuple{error_code(asio::error::not_connected), std::size_t{0}};
}

// asio sends with MSG_NOSIGNAL on Linux, so a peer that went away gives
// EPIPE here and never raises SIGPIPE.
asio::awaitable<error_code> Connection::write(std::string_view first, std::string_view second) {
  // Both pieces go out as one gathered write, without being copied together; the viewed memory
  // must outlive the await.
  std::array<asio::const_buffer, 2> buffers{asio::buffer(first), asio::buffer(second)};
  std::tuple<error_code, std::size_t> result{asio::error::not_connected, 0};
  if (auto* s = std::get_if<Unix>(&stream_)) result = co_await asio::async_write(*s, buffers, util::nothrow_awaitable);
  else if (auto* s = std::get_if<Tcp>(&stream_))
    result = co_await asio::async_write(*s, buffers, util::nothrow_awaitable);
  else if (auto* s = std::get_if<Tls>(&stream_))
    result = co_await asio::async_write(*s, buffers, util::nothrow_awaitable);
  co_return std::get<0>(result);
}

void Connection::shutdown_send() {
  error_code ignored;
  if (auto* s = std::get_if<Unix>(&stream_)) s->shutdown(Unix::shutdown_send, ignored);
  if (auto* s = std::get_if<Tcp>(&stream_)) s->shutdown(Tcp::shutdown_send, ignored);
  // Go's TLS servers take a plain end of the TCP stream at a record boundary
  // as the end of input; close_notify would end the reading half as well.
  if (auto* s = std::get_if<Tls>(&stream_)) s->next_layer().shutdown(Tcp::shutdown_send, ignored);
}

void Connection::close() {
  error_code ignored;
  if (resolver_) resolver_->cancel();
  if (auto* s = std::get_if<Unix>(&stream_)) s->close(ignored);
  if (auto* s = std::get_if<Tcp>(&stream_)) s->close(ignored);
  if (auto* s = std::get_if<Tls>(&stream_)) s->next_layer().close(ignored);
  connected_ = false;
}

// connected_ turns true only at the end of connect(), so a TLS stream still in its handshake
// counts as not open.
bool Connection::is_open() const {
  if (!connected_) return false;
  if (auto* s = std::get_if<Unix>(&stream_)) return s->is_open();
  if (auto* s = std::get_if<Tcp>(&stream_)) return s->is_open();
  if (auto* s = std::get_if<Tls>(&stream_)) return s->next_layer().is_open();
  return false;
}

void Connection::arm(std::chrono::milliseconds limit) {
  limit_ = limit;
  // Example: one arm() makes the generation 1, the next makes it 2. If the first wait had already
  // expired and its handler was queued, it finds 1 against 2 and does nothing. The weak pointer
  // keeps a pending timer from holding the connection alive.
  auto generation = ++generation_;
  timer_.expires_after(limit);
  timer_.async_wait([weak = weak_from_this(), generation](error_code ec) {
    if (ec) return;
    auto self = weak.lock();
    if (!self || self->generation_ != generation) return;
    self->timed_out_ = true;
    self->close();
  });
}

// cancel() cannot recall a handler already queued, so the raised generation silences it. A
// deadline that has already passed stays recorded in timed_out_.
void Connection::disarm() {
  ++generation_;
  timer_.cancel();
}

void Connection::fail(error_code ec) const {
  if (timed_out_) throw EngineError::timeout(limit_);
  if (ec == asio::error::operation_aborted) throw EngineError::cancelled();
  if (ec == asio::error::eof) throw EngineError::broken(endpoint_.text, "the engine closed the connection");
  throw EngineError::broken(endpoint_.text, ec.message());
}

}  // namespace engine::detail
