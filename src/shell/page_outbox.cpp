/*
 * Holds frames for one page and answers its waiting request with all of them at once. push and
 * pull both end in offer, which sends when a request is held, something is queued and the pace
 * allows it, or else leaves a timer to try again. Both carry a document generation: a newer one
 * clears the old state, an older one is turned away. The senders' counters go from the queue to
 * sent_ and are lowered when the next pull arrives or on reset.
 */
#include "shell/page_outbox.hpp"

#include "util/utf8.hpp"

#include <fmt/format.h>
#include <webkit2/webkit2.h>

#include <cctype>

namespace shell {
namespace {

// Bodies up to this size are copied into the response's shared piece; larger ones keep their
// own buffer, so a large answer is never copied.
constexpr std::size_t kOwnPiece = 64 * 1024;

// Moves the text to the heap and lets the GBytes delete it with its last reference. The pointer is
// taken from the moved string, since a short text lies inside the string object itself.
GBytes* bytes_of(std::string&& text) {
  auto* owned = new std::string(std::move(text));
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
}

// Also gives up the reference that pull took. The page's fetch fails, and its script asks again
// after 200 ms.
void finish_gone(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "the page has gone");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
  g_object_unref(request);
}

}  // namespace

std::string frame_header(PageFrame::Kind kind, std::uint64_t id, std::uint32_t index, std::size_t size, bool text) {
  char k = static_cast<char>(kind);
  return fmt::format("{} {} {} {}\n", text ? static_cast<char>(std::tolower(k)) : k, id, index, size);
}

// One byte frame or one invalid body sends the whole response as bytes. Units differ from bytes
// outside ASCII: the JSON text "é" with its quotes is 4 bytes but 3 units.
std::optional<std::vector<std::size_t>> text_sizes(const std::vector<PageFrame>& frames) {
  std::vector<std::size_t> sizes;
  sizes.reserve(frames.size());
  for (const PageFrame& frame : frames) {
    if (frame.kind == PageFrame::Kind::bytes) return std::nullopt;
    util::Utf16Length units;
    for (const auto& piece : frame.earlier) units.add(piece);
    units.add(frame.body);
    auto n = units.result();
    if (!n) return std::nullopt;
    sizes.push_back(*n);
  }
  return sizes;
}

GInputStream* frames_stream(std::vector<PageFrame>& frames, std::size_t& length, bool& text) {
  auto units = text_sizes(frames);
  text = units.has_value();
  GInputStream* stream = g_memory_input_stream_new();
  auto* memory = G_MEMORY_INPUT_STREAM(stream);
  length = 0;
  std::string packed;
  auto add = [&](std::string&& piece) {
    length += piece.size();
    GBytes* bytes = bytes_of(std::move(piece));
    g_memory_input_stream_add_bytes(memory, bytes);
    g_bytes_unref(bytes);
  };
  for (std::size_t i = 0; i < frames.size(); ++i) {
    PageFrame& frame = frames[i];
    std::size_t size = frame.body.size();
    for (const auto& piece : frame.earlier) size += piece.size();
    packed += frame_header(frame.kind, frame.id, frame.index, text ? (*units)[i] : size, text);
    // What is packed so far, this frame's header included, must go into the stream before its
    // pieces, or the page would read them out of order.
    if (!frame.earlier.empty()) {
      add(std::move(packed));
      packed.clear();
      for (std::string& piece : frame.earlier) add(std::move(piece));
    }
    if (frame.body.size() < kOwnPiece) {
      packed += frame.body;
      continue;
    }
    add(std::move(packed));
    packed.clear();
    add(std::move(frame.body));
  }
  if (!packed.empty()) add(std::move(packed));
  return stream;
}

// 2.4 ms after the last response the rest of a 5 ms pace is 2.6 ms, so the result is 3.
std::chrono::milliseconds OutboxPacing::wait(Clock::time_point now, bool urgent, std::size_t queued_bytes) const {
  if (urgent || queued_bytes >= kOutboxPaceBytes) return std::chrono::milliseconds(0);
  auto since = now - last_sent_;
  if (since >= kOutboxPace) return std::chrono::milliseconds(0);
  // Rounded up: a timer due a fraction of a millisecond early would find the pace not yet passed.
  return std::chrono::ceil<std::chrono::milliseconds>(kOutboxPace - since);
}

PageOutbox::~PageOutbox() { reset(); }

void PageOutbox::cancel_timer() {
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
}

void PageOutbox::start(std::uint64_t generation) {
  if (generation == generation_) return;
  reset();
  generation_ = generation;
}

void PageOutbox::push(PageFrame frame, std::uint64_t generation) {
  if (generation < generation_) {
    // For a document that was replaced: it never runs.
    if (frame.in_flight) --*frame.in_flight;
    return;
  }
  start(generation);
  if (frame.kind == PageFrame::Kind::answer || frame.kind == PageFrame::Kind::rejection) urgent_ = true;
  queued_bytes_ += frame.body.size();
  for (const auto& piece : frame.earlier) queued_bytes_ += piece.size();
  queued_.push_back(std::move(frame));
  offer();
}

void PageOutbox::offer() {
  if (!held_ || queued_.empty()) return;
  auto wait = pacing_.wait(OutboxPacing::Clock::now(), urgent_, queued_bytes_);
  if (wait.count() == 0) return send();
  // A running timer is left as it is; when it fires, offer judges the queue afresh.
  if (timer_) return;
  timer_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(wait.count()),
      [](gpointer self) -> gboolean {
        auto* outbox = static_cast<PageOutbox*>(self);
        // Cleared first: this source ends on return, and cancel_timer must not remove it a second
        // time.
        outbox->timer_ = 0;
        outbox->offer();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void PageOutbox::pull(WebKitURISchemeRequest* request, std::uint64_t generation) {
  // Keeps the request until send or finish_gone releases it.
  g_object_ref(request);
  if (generation < generation_) return finish_gone(request);
  start(generation);
  if (held_) finish_gone(held_);  // one pull at a time: an earlier one was abandoned
  held_ = request;
  // Before offer, as send fills sent_ with counters of frames the page has yet to run.
  settle_sent();
  offer();
}

void PageOutbox::settle_sent() {
  for (InFlight& counter : sent_) --*counter;
  sent_.clear();
}

// Needs a held request and a non-empty queue, as offer checks.
void PageOutbox::send() {
  cancel_timer();
  pacing_.sent(OutboxPacing::Clock::now());
  urgent_ = false;
  queued_bytes_ = 0;
  std::vector<PageFrame> frames;
  frames.reserve(queued_.size());
  for (PageFrame& frame : queued_) {
    if (frame.in_flight) sent_.push_back(std::move(frame.in_flight));
    frames.push_back(std::move(frame));
  }
  queued_.clear();
  std::size_t length = 0;
  bool text = false;
  GInputStream* stream = frames_stream(frames, length, text);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  const char* type = text ? text_frames_type : "application/octet-stream";
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type);
  // The response takes over the headers, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(held_, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_object_unref(held_);
  held_ = nullptr;
}

void PageOutbox::reset() {
  cancel_timer();
  for (PageFrame& frame : queued_)
    if (frame.in_flight) --*frame.in_flight;
  queued_.clear();
  queued_bytes_ = 0;
  urgent_ = false;
  settle_sent();
  if (held_) finish_gone(held_);
  held_ = nullptr;
}

}  // namespace shell
