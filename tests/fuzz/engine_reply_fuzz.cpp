// The engine's HTTP/1.1 replies. The first byte of the input chooses how the
// rest is cut and how it is read; the rest is what the engine sends.
// - The reply parser fed in pieces of 1 to 16 bytes gives the status, headers
//   and body (or the failure) of the whole reply fed at once.
// - The client, sent that reply by a fake engine on a unix socket in those
//   pieces, either gives that same reply or fails with EngineError; read as
//   newline-delimited JSON or process output it ends or fails, and never
//   hangs past the request's limit.
#include "engine/client.hpp"
#include "engine/detail/http.hpp"
#include "engine/error.hpp"
#include "util/nothrow_awaitable.hpp"
#include "util/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <string_view>

namespace {

namespace asio = boost::asio;
using engine::detail::ReplyParser;
using stream_protocol = asio::local::stream_protocol;

struct Parsed {
  bool failed = false;
  bool done = false;
  int status = 0;
  engine::Headers headers;
  std::string body;
};

// What read_reply does with the bytes, without a connection: put what is
// buffered, keep what the parser left, and end with the end of the stream.
Parsed parse(std::string_view input, std::size_t step) {
  Parsed p;
  ReplyParser parser;
  std::string buffered;
  auto put = [&](bool more_coming) {
    while (!buffered.empty() && !parser.is_done()) {
      boost::system::error_code ec;
      auto used = parser.put(asio::buffer(buffered), ec);
      buffered.erase(0, used);
      if (ec == boost::beast::http::error::need_more) break;
      if (ec) return false;
      if (used == 0) break;
    }
    if (!more_coming && !parser.is_done()) {
      boost::system::error_code ec;
      if (parser.got_some()) parser.put_eof(ec);
      if (ec) return false;
    }
    return true;
  };
  for (std::size_t at = 0; at < input.size(); at += step) {
    buffered.append(input.substr(at, step));
    if (!put(true)) {
      p.failed = true;
      return p;
    }
    // The parser's own pieces of the body are taken as they come, as the streams do.
    p.body += parser.body;
    parser.body.clear();
  }
  if (!put(false)) {
    p.failed = true;
    return p;
  }
  p.body += parser.body;
  p.done = parser.is_done();
  p.status = parser.status;
  p.headers = parser.headers;
  return p;
}

// The fake engine: takes one connection, reads the request head and answers
// with `reply` in pieces, one write each, then closes.
asio::awaitable<void> fake_engine(stream_protocol::acceptor& acceptor, std::string reply, std::size_t step) {
  auto socket = co_await acceptor.async_accept(asio::use_awaitable);
  std::string head;
  auto [ec, n] =
      co_await asio::async_read_until(socket, asio::dynamic_buffer(head), "\r\n\r\n", util::nothrow_awaitable);
  if (ec) co_return;
  for (std::size_t at = 0; at < reply.size(); at += step) {
    auto piece = asio::buffer(reply.data() + at, std::min(step, reply.size() - at));
    auto [wec, written] = co_await asio::async_write(socket, piece, util::nothrow_awaitable);
    if (wec) co_return;
  }
  boost::system::error_code ignored;
  socket.shutdown(stream_protocol::socket::shutdown_both, ignored);
}

enum class Reading { whole, lines, output };

struct Outcome {
  bool failed = false;
  int status = 0;
  std::string body;
};

asio::awaitable<Outcome> call(std::shared_ptr<engine::Client> client, Reading reading) {
  Outcome o;
  engine::Request request;
  request.path = "/fuzz";
  request.versioned = false;
  request.timeout = std::chrono::seconds(5);
  try {
    switch (reading) {
      case Reading::whole: {
        auto reply = co_await client->send(std::move(request));
        o.status = reply.status;
        o.body = std::move(reply.body);
        break;
      }
      case Reading::lines: {
        auto lines = co_await client->json_lines(std::move(request));
        for (int i = 0; i < 100000; ++i) {
          auto doc = co_await lines.next();
          if (!doc) break;
        }
        break;
      }
      case Reading::output: {
        auto output = co_await client->output(std::move(request), false);
        for (int i = 0; i < 100000; ++i) {
          auto piece = co_await output.next();
          if (!piece) break;
        }
        break;
      }
    }
  } catch (const engine::EngineError&) {
    o.failed = true;
  }
  co_return o;
}

std::filesystem::path socket_path() {
  static const auto path = std::filesystem::temp_directory_path() / ("tarnowick-fuzz-engine-" + std::to_string(getpid()));
  return path;
}

stream_protocol::acceptor& acceptor() {
  static stream_protocol::acceptor* a = [] {
    std::filesystem::remove(socket_path());
    auto* made = new stream_protocol::acceptor(runtime::io(), stream_protocol::endpoint(socket_path().string()));
    std::atexit([] { std::filesystem::remove(socket_path()); });
    return made;
  }();
  return *a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t step = 1 + data[0] % 16;
  const auto reading = static_cast<Reading>((data[0] / 16) % 3);

  Parsed whole = parse(input, input.size() + 1);
  Parsed split = parse(input, step);
  if (whole.failed != split.failed) std::abort();
  if (!whole.failed) {
    if (whole.done != split.done || whole.status != split.status || whole.headers != split.headers ||
        whole.body != split.body)
      std::abort();
  }

  auto& a = acceptor();
  auto client = engine::Client::open("unix://" + socket_path().string());
  auto served = asio::co_spawn(runtime::io(), fake_engine(a, std::string(input), step), asio::use_future);
  auto answered = asio::co_spawn(runtime::io(), call(client, reading), asio::use_future);
  if (answered.wait_for(std::chrono::seconds(8)) != std::future_status::ready) std::abort();  // hung
  Outcome got = answered.get();
  if (served.wait_for(std::chrono::seconds(8)) != std::future_status::ready) std::abort();
  // A complete reply with a status the client passes through is that reply.
  if (reading == Reading::whole && !got.failed && whole.done && whole.status >= 200 && got.status == whole.status &&
      got.body != whole.body)
    std::abort();
  if (reading == Reading::whole && !got.failed && (whole.failed || !whole.done)) std::abort();
  return 0;
}
