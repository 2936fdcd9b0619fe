#pragma once
// What the core sends a page (answers to its calls, callback and channel messages, events)
// waits here, in order, until the page's next pull over the application's scheme, and goes
// to it in one response. The page keeps one pull waiting, so a message goes out as soon as it
// is queued, and a page that is behind gets everything queued meanwhile in one response.
// Nothing is evaluated as a script and nothing is escaped: a value's text goes to the page as
// the core wrote it, its buffer handed to the response (no copy).
//
// A response is a run of frames, each "K ID INDEX SIZE\n" followed by SIZE bytes of body:
// K is A (answer), R (rejected answer), C (callback with a JSON payload) or B (callback with
// {index, message: ArrayBuffer of the body}).
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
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

// A frame's header line as the page reads it.
std::string frame_header(PageFrame::Kind kind, std::uint64_t id, std::uint32_t index, std::size_t size);
inline std::string frame_header(const PageFrame& frame) {
  std::size_t size = frame.body.size();
  for (const auto& piece : frame.earlier) size += piece.size();
  return frame_header(frame.kind, frame.id, frame.index, size);
}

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
  void send();
  void settle_sent();

  std::uint64_t generation_ = 0;
  std::deque<PageFrame> queued_;
  std::vector<InFlight> sent_;  // in the last response: the page has not confirmed running them yet
  WebKitURISchemeRequest* held_ = nullptr;
};

// The response body of `frames` as GBytes pieces in a memory stream: small frames are packed
// together, a large body is its own piece holding the frame's buffer. Takes the bodies.
GInputStream* frames_stream(std::vector<PageFrame>& frames, std::size_t& length);

}  // namespace shell
