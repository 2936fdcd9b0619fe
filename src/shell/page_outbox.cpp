#include "shell/page_outbox.hpp"

#include <fmt/format.h>

namespace shell {
namespace {

// Bodies up to this size are copied into the response's shared piece; larger ones keep their
// own buffer, so a large answer is never copied.
constexpr std::size_t kOwnPiece = 64 * 1024;

GBytes* bytes_of(std::string&& text) {
  auto* owned = new std::string(std::move(text));
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
}

void finish_gone(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "the page has gone");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
  g_object_unref(request);
}

}  // namespace

std::string frame_header(PageFrame::Kind kind, std::uint64_t id, std::uint32_t index, std::size_t size) {
  return fmt::format("{} {} {} {}\n", static_cast<char>(kind), id, index, size);
}

GInputStream* frames_stream(std::vector<PageFrame>& frames, std::size_t& length) {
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
  for (PageFrame& frame : frames) {
    packed += frame_header(frame);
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

PageOutbox::~PageOutbox() { reset(); }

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
  queued_.push_back(std::move(frame));
  if (held_) send();
}

void PageOutbox::pull(WebKitURISchemeRequest* request, std::uint64_t generation) {
  g_object_ref(request);
  if (generation < generation_) return finish_gone(request);
  start(generation);
  if (held_) finish_gone(held_);  // one pull at a time: an earlier one was abandoned
  held_ = request;
  settle_sent();
  if (!queued_.empty()) send();
}

void PageOutbox::settle_sent() {
  for (InFlight& counter : sent_) --*counter;
  sent_.clear();
}

void PageOutbox::send() {
  std::vector<PageFrame> frames;
  frames.reserve(queued_.size());
  for (PageFrame& frame : queued_) {
    if (frame.in_flight) sent_.push_back(std::move(frame.in_flight));
    frames.push_back(std::move(frame));
  }
  queued_.clear();
  std::size_t length = 0;
  GInputStream* stream = frames_stream(frames, length);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_content_type(response, "application/octet-stream");
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(held_, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_object_unref(held_);
  held_ = nullptr;
}

void PageOutbox::reset() {
  for (PageFrame& frame : queued_)
    if (frame.in_flight) --*frame.in_flight;
  queued_.clear();
  settle_sent();
  if (held_) finish_gone(held_);
  held_ = nullptr;
}

}  // namespace shell
