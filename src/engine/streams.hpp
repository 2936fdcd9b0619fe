#pragma once
// Replies that arrive over time and connections that stay open both ways.
// A stream is read by one task at a time; every read can be cancelled through
// the awaiting coroutine's cancellation slot (e.g. `stream.next() || timer`),
// and a cancelled or dropped stream closes its connection at once.
#include "engine/frames.hpp"
#include "engine/json.hpp"
#include "engine/request.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace engine {

namespace detail {
struct StreamState;
struct HijackState;
}  // namespace detail

// Bytes in order until the end. Reads throw EngineError.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Some bytes into `into`; 0 at the end of the stream.
  virtual boost::asio::awaitable<std::size_t> read_some(std::span<char> into) = 0;
  virtual void close() = 0;
};

// The body of a reply with a success status, as it arrives (chunked, sized or
// up to the end of the connection).
class ReplyStream final : public ByteStream {
 public:
  explicit ReplyStream(std::shared_ptr<detail::StreamState> state);
  ~ReplyStream() override;
  int status() const;
  const Headers& headers() const;
  std::optional<std::string_view> header(std::string_view name) const;
  std::optional<std::uint64_t> content_length() const;

  boost::asio::awaitable<std::size_t> read_some(std::span<char> into) override;
  void close() override;

 private:
  std::shared_ptr<detail::StreamState> state_;
};

// A connection the engine took over after a start or attach request: what the
// process writes comes in through read_some, its input goes out through
// write. Writes from several tasks are sent one after the other, never mixed.
class Hijacked final : public ByteStream {
 public:
  explicit Hijacked(std::shared_ptr<detail::HijackState> state);
  ~Hijacked() override;
  int status() const;  // 101, or 200 from engines that do not upgrade
  std::optional<std::string_view> content_type() const;

  boost::asio::awaitable<std::size_t> read_some(std::span<char> into) override;
  // Completes once the bytes are written; throws EngineError when the
  // connection is gone or the input was closed.
  boost::asio::awaitable<void> write(std::string bytes);
  // Ends the input (the process reads end of file); output keeps coming.
  boost::asio::awaitable<void> close_write();
  void close() override;

 private:
  std::shared_ptr<detail::HijackState> state_;
};

// Whether output of this content type and terminal setting comes in frames.
// Engines that name the content type say it; older ones frame unless the
// process has a terminal.
bool is_multiplexed(std::optional<std::string_view> content_type, bool tty);

// Newline-delimited JSON (events, pull, push and build progress), one
// document per line; blank lines are skipped.
class JsonLines {
 public:
  explicit JsonLines(std::shared_ptr<ByteStream> source);
  // The next document, or nothing at the end. Throws EngineError.
  boost::asio::awaitable<std::optional<Json>> next();
  void close();

 private:
  std::shared_ptr<ByteStream> source_;
  std::string pending_;
  std::size_t scanned_ = 0;
  bool ended_ = false;
};

// Process output: frames decoded into their streams, or raw bytes as console
// output when the process has a terminal.
class OutputStream {
 public:
  OutputStream(std::shared_ptr<ByteStream> source, bool multiplexed, std::size_t read_size = 16 * 1024);
  // The next piece of output, or nothing at the end. Throws EngineError,
  // also for a stream that ends inside a frame.
  boost::asio::awaitable<std::optional<Output>> next();
  void close();
  ByteStream& source() { return *source_; }

 private:
  std::shared_ptr<ByteStream> source_;
  bool multiplexed_;
  FrameDecoder decoder_;
  std::string buffer_;
  bool ended_ = false;
};

}  // namespace engine
