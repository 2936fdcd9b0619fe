/*
 * Turns engine connections into pull-style sources of bytes, JSON documents and process output.
 * The two byte streams run their reads and writes on the connection's strand through run_on, with
 * the coroutine holding a shared pointer to the state; close is dispatched to the same strand.
 * JsonLines and OutputStream sit on top of a ByteStream and call its read_some until they have a
 * whole item. A read of 0 bytes is the end signal between the layers, so a caller must not pass an
 * empty buffer.
 */
#include "engine/streams.hpp"

#include "engine/detail/stream_state.hpp"
#include "engine/error.hpp"
#include "util/runtime.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cctype>
#include <cstring>

namespace engine {

namespace asio = boost::asio;

// The returned view points into the matching header's string, so it is valid only while `headers`
// lives unchanged.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (k.size() != name.size()) continue;
    bool same = true;
    // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
    // can hold.
    for (std::size_t i = 0; i < k.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(k[i])) == std::tolower(static_cast<unsigned char>(name[i]));
    if (same) return std::string_view(v);
  }
  return std::nullopt;
}

std::optional<std::string_view> Reply::header(std::string_view name) const { return find_header(headers, name); }

// The content type can only turn framing on. With any other type, or none, `tty` decides. The
// prefix match lets parameters follow the type name.
bool is_multiplexed(std::optional<std::string_view> content_type, bool tty) {
  if (content_type && content_type->starts_with("application/vnd.docker.multiplexed-stream")) return true;
  return !tty;
}

// ---------------------------------------------------------------- ReplyStream

namespace {

// `taken` counts the bytes of the parser's current piece already handed out. With a 10-byte piece
// and a 4-byte `into`, three calls return 4, 4 and 2, and the next one fetches a new piece.
asio::awaitable<std::size_t> read_body(std::shared_ptr<detail::StreamState> s, std::span<char> into) {
  auto& c = *s->connection;
  auto& p = *s->parser;
  try {
    if (s->taken == p.body.size() && !p.is_done()) {
      p.body.clear();
      s->taken = 0;
      // Armed around this one read, so the time a caller spends between reads does not count
      // against the limit.
      if (s->idle_limit) c.arm(*s->idle_limit);
      co_await detail::read_reply(c, p, detail::ReadGoal::body_piece);
      if (s->idle_limit) c.disarm();
    }
  } catch (...) {
    c.close();
    throw;
  }
  auto n = std::min(into.size(), p.body.size() - s->taken);
  std::memcpy(into.data(), p.body.data() + s->taken, n);
  s->taken += n;
  // Closes with the last byte rather than at the following call. Later calls skip the fetch, copy
  // nothing and return 0.
  if (p.is_done() && s->taken == p.body.size()) c.close();
  co_return n;
}

}  // namespace

ReplyStream::ReplyStream(std::shared_ptr<detail::StreamState> state) : state_(std::move(state)) {}
ReplyStream::~ReplyStream() { close(); }

int ReplyStream::status() const { return state_->parser->status; }
const Headers& ReplyStream::headers() const { return state_->parser->headers; }
std::optional<std::string_view> ReplyStream::header(std::string_view name) const {
  return find_header(state_->parser->headers, name);
}
std::optional<std::uint64_t> ReplyStream::content_length() const { return state_->parser->content_length; }

asio::awaitable<std::size_t> ReplyStream::read_some(std::span<char> into) {
  auto on_strand = runtime::run_on(state_->connection->strand(), read_body(state_, into));
  co_return co_await std::move(on_strand);
}

void ReplyStream::close() {
  // The handler owns the connection and does not touch `this`, so the destructor can call close
  // and the handler may run after the stream is gone.
  asio::dispatch(state_->connection->strand(), [c = state_->connection] { c->close(); });
}

// ---------------------------------------------------------------- Hijacked

namespace {

asio::awaitable<std::size_t> read_hijacked(std::shared_ptr<detail::HijackState> s, std::span<char> into) {
  auto& c = *s->connection;
  // Bytes already buffered come before those still in the socket, so they go out first. With 100
  // buffered and room for 64, the calls return 64, then 36, then read the socket.
  if (c.buffer.size() > 0) {
    auto n = asio::buffer_copy(asio::buffer(into.data(), into.size()), c.buffer.data());
    c.buffer.consume(n);
    co_return n;
  }
  auto [ec, n] = co_await c.read_some(asio::buffer(into.data(), into.size()));
  // The end of the output does not close the connection here, so this side is not shut for writing
  // by it.
  if (ec == asio::error::eof) co_return 0;
  if (ec) {
    c.close();
    c.fail(ec);
  }
  co_return n;
}

// Waits for the turn to write, runs `step`, and gives the turn back.
template <class Step>
asio::awaitable<void> with_write_turn(std::shared_ptr<detail::HijackState> s, Step step) {
  // A message in the channel stands for the turn. If this wait throws, Release does not exist yet,
  // and no turn is given back that was not taken.
  co_await s->write_turn.async_send(detail::error_code{}, asio::use_awaitable);
  // A destructor gives the turn back, so the next writer gets it even when `step` throws.
  struct Release {
    detail::HijackState* s;
    ~Release() { s->write_turn.try_receive([](detail::error_code) {}); }
  } release{s.get()};
  co_await step(*s);
}

}  // namespace

Hijacked::Hijacked(std::shared_ptr<detail::HijackState> state) : state_(std::move(state)) {}
Hijacked::~Hijacked() { close(); }

int Hijacked::status() const { return state_->status; }
std::optional<std::string_view> Hijacked::content_type() const {
  if (!state_->content_type) return std::nullopt;
  return std::string_view(*state_->content_type);
}

asio::awaitable<std::size_t> Hijacked::read_some(std::span<char> into) {
  auto on_strand = runtime::run_on(state_->connection->strand(), read_hijacked(state_, into));
  co_return co_await std::move(on_strand);
}

asio::awaitable<void> Hijacked::write(std::string bytes) {
  // The closure owns the bytes, and with_write_turn keeps the closure in its own frame until the
  // step ends. Both therefore outlive the wait for the turn and the write.
  auto step = [bytes = std::move(bytes)](detail::HijackState& s) -> asio::awaitable<void> {
    auto& c = *s.connection;
    // Checked while holding the turn, so a write that queued behind close_write sees the flag it
    // set.
    if (s.input_closed) throw EngineError::broken(c.endpoint().text, "the input of this connection is closed");
    if (auto ec = co_await c.write(bytes)) {
      c.close();
      c.fail(ec);
    }
  };
  auto on_strand = runtime::run_on(state_->connection->strand(), with_write_turn(state_, std::move(step)));
  co_await std::move(on_strand);
}

// Takes the same turn as write, so a write in progress finishes before the sending side is shut
// down. A second call finds the flag set and does nothing.
asio::awaitable<void> Hijacked::close_write() {
  auto step = [](detail::HijackState& s) -> asio::awaitable<void> {
    if (!s.input_closed) {
      s.input_closed = true;
      s.connection->shutdown_send();
    }
    co_return;
  };
  auto on_strand = runtime::run_on(state_->connection->strand(), with_write_turn(state_, step));
  co_await std::move(on_strand);
}

// Does not wait for the write turn, unlike close_write.
void Hijacked::close() {
  asio::dispatch(state_->connection->strand(), [c = state_->connection] { c->close(); });
}

// ---------------------------------------------------------------- JsonLines

JsonLines::JsonLines(std::shared_ptr<ByteStream> source) : source_(std::move(source)) {}

asio::awaitable<std::optional<Json>> JsonLines::next() {
  auto blank = [](std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; };
  for (;;) {
    // `scanned_` marks the front part known to hold no newline. After "abc" it is 3; once "d\n"
    // arrives the search starts there and finds the newline at 4. Each erase from the front must
    // reset it to 0.
    auto nl = pending_.find('\n', scanned_);
    if (nl != std::string::npos) {
      std::string_view line(pending_.data(), nl);
      if (blank(line)) {
        pending_.erase(0, nl + 1);
        scanned_ = 0;
        continue;
      }
      // Take the line out before parsing: a bad line fails once, and the
      // caller can go on with the lines after it.
      std::string taken = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      scanned_ = 0;
      co_return parse_json(taken);
    }
    scanned_ = pending_.size();
    if (ended_) {
      // A last line without a newline still counts as a document. It is cleared before parsing, so
      // the call after it reports the end even if parsing threw.
      if (blank(pending_)) co_return std::nullopt;
      std::string taken = std::move(pending_);
      pending_.clear();
      scanned_ = 0;
      co_return parse_json(taken);
    }
    char piece[16 * 1024];
    auto n = co_await source_->read_some(piece);
    if (n == 0)
      ended_ = true;
    else
      pending_.append(piece, n);
  }
}

void JsonLines::close() { source_->close(); }

// ---------------------------------------------------------------- OutputStream

OutputStream::OutputStream(std::shared_ptr<ByteStream> source, bool multiplexed, std::size_t read_size)
    : source_(std::move(source)), multiplexed_(multiplexed), buffer_(read_size, '\0') {}

asio::awaitable<std::optional<Output>> OutputStream::next() {
  for (;;) {
    if (multiplexed_) {
      // Drained before reading again: one read can carry several frames, which go out one per
      // call, or part of a frame, which needs more reads.
      if (auto frame = decoder_.next()) co_return frame;
    }
    if (ended_) {
      // `ended_` stays set, so further calls give the same result without reading the source
      // again.
      if (multiplexed_ && !decoder_.at_boundary()) throw EngineError::protocol("the output ended inside a frame");
      co_return std::nullopt;
    }
    auto n = co_await source_->read_some(buffer_);
    if (n == 0) {
      ended_ = true;
      continue;
    }
    // Without frames, piece boundaries are just where reads happened to end; a line or a
    // multi-byte character may be split across two pieces.
    if (!multiplexed_) co_return Output{OutputKind::console, std::string(buffer_.data(), n)};
    decoder_.feed(std::string_view(buffer_.data(), n));
  }
}

void OutputStream::close() { source_->close(); }

}  // namespace engine
