#pragma once
// What the core sends a page (answers to its calls, callback and channel messages, events)
// waits here, in order, until the page's next pull over the application's scheme, and goes
// to it in one response. The page keeps one pull waiting, so a message goes out as soon as it
// is queued, and a page that is behind gets everything queued meanwhile in one response.
// Nothing is evaluated as a script and nothing is escaped: a value's text goes to the page as
// the core wrote it, its buffer handed to the response (no copy).
//
// A fast stream would be one response per message, and each response costs the core the
// scheme's machinery whatever it carries; so responses are paced: an answer, or the first
// frame after a quiet spell, goes at once, while frames that follow a response within
// `kOutboxPace` wait for the rest of it and go together (or at once, once they add up to
// `kOutboxPaceBytes`).
//
// A response is a run of frames, each "K ID INDEX SIZE\n" followed by SIZE bytes of body:
// K is A (answer), R (rejected answer), C (callback with a JSON payload) or B (callback with
// {index, message: ArrayBuffer of the body}). A response of JSON frames only (every body valid
// UTF-8) goes as text instead: the kinds in lower case (a, r, c) and each SIZE the body's length
// in UTF-16 code units, so the page reads it as one string and parses each frame's part of it.
// (Read as bytes, a body's buffer stays with the page until the script engine's next full
// collection, however soon the page is done with it; a string goes with the next quick one.)
// Only pointers to these cross this interface: the files that build or answer a response
// include WebKit themselves, and the many that only queue frames (every command's answer
// path, the benchmarks of a page's call) do not read its headers.
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;
typedef struct _GInputStream GInputStream;

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shell {

// Where the page pulls from, on the application's origin, and the request header that
// carries its launch key.
inline constexpr const char* outbox_path = "/__tarnowick/outbox";
inline constexpr const char* outbox_key_header = "X-Tarnowick-Key";

using InFlight = std::shared_ptr<std::atomic<std::size_t>>;

struct PageFrame {
  enum class Kind : char { answer = 'A', rejection = 'R', callback = 'C', bytes = 'B' };
  Kind kind = Kind::callback;
  std::uint64_t id = 0;     // the call or callback
  std::uint32_t index = 0;  // for bytes: the channel's message index
  std::string body;         // JSON text, or the raw bytes
  // A long text's pieces before `body`, in order: sent as they are, never joined.
  std::vector<std::string> earlier;
  // Counted up for this frame by its sender and counted down once the page has run it (or
  // will never): nullptr when nobody counts.
  InFlight in_flight;
};

// A frame's header line as the page reads it; `text`: in a text response (kind in lower case).
std::string frame_header(PageFrame::Kind kind, std::uint64_t id, std::uint32_t index, std::size_t size, bool text = false);

// The sizes of the frames' bodies in UTF-16 code units when they can go as text (no byte
// frames, every body valid UTF-8), else nothing.
std::optional<std::vector<std::size_t>> text_sizes(const std::vector<PageFrame>& frames);

inline constexpr std::chrono::milliseconds kOutboxPace{5};
inline constexpr std::size_t kOutboxPaceBytes = 1024 * 1024;

// When a waiting pull is answered with what is queued.
class OutboxPacing {
 public:
  using Clock = std::chrono::steady_clock;
  // How long the queued frames wait from `now` (zero: send now). `urgent`: an answer is queued.
  std::chrono::milliseconds wait(Clock::time_point now, bool urgent, std::size_t queued_bytes) const;
  void sent(Clock::time_point now) { last_sent_ = now; }

 private:
  Clock::time_point last_sent_{};
};

// The frames of one web view. Main thread only.
class PageOutbox {
 public:
  PageOutbox() = default;
  PageOutbox(const PageOutbox&) = delete;
  PageOutbox& operator=(const PageOutbox&) = delete;
  ~PageOutbox();

  // Queues a frame of the page's document `generation`; goes out at once if the page waits.
  void push(PageFrame frame, std::uint64_t generation);
  // The page of document `generation` asks for what is queued: answered now if something is,
  // else held until something is. Its asking again means it has run what it was sent before.
  void pull(WebKitURISchemeRequest* request, std::uint64_t generation);
  // The page has gone (a new document, a closed window): queued frames are dropped and a
  // held pull ends.
  void reset();

  std::size_t queued() const { return queued_.size(); }
  bool waiting() const { return held_ != nullptr; }

 private:
  void start(std::uint64_t generation);
  // Sends what is queued to the held pull now, or once the pace allows.
  void offer();
  void send();
  void settle_sent();
  void cancel_timer();

  std::uint64_t generation_ = 0;
  std::deque<PageFrame> queued_;
  std::size_t queued_bytes_ = 0;
  bool urgent_ = false;  // an answer is queued
  OutboxPacing pacing_;
  unsigned timer_ = 0;  // the paced send's source
  std::vector<InFlight> sent_;  // in the last response: the page has not confirmed running them yet
  WebKitURISchemeRequest* held_ = nullptr;
};

// The response body of `frames` as GBytes pieces in a memory stream: small frames are packed
// together, a large body is its own piece holding the frame's buffer. Takes the bodies.
// `text`: whether it went as text.
GInputStream* frames_stream(std::vector<PageFrame>& frames, std::size_t& length, bool& text);
inline constexpr const char* text_frames_type = "text/plain; charset=utf-8";

}  // namespace shell
