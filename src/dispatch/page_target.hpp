#pragma once
// The page end of a call: where its answer and its channel messages go. The
// shell implements it; every method may be called from any thread and the
// shell carries the delivery to the main thread in call order.
#include "util/json.hpp"
#include "util/json_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dispatch {

using util::Json;

class PageTarget {
 public:
  virtual ~PageTarget() = default;
  // Answers the call with id `call_id`: ok resolves the page's promise, else rejects it.
  virtual void answer(std::uint64_t call_id, bool ok, Json value) = 0;
  // The same with the value already written as JSON text (large answers are
  // written straight from their records). A page that looks at values reads it back.
  virtual void answer_text(std::uint64_t call_id, bool ok, std::string json_text) {
    answer(call_id, ok, util::parse_json_keeping_last(json_text));
  }
  // The same with the text in pieces, in order (a long answer written row by row): a page
  // that can take them as they are does not join them.
  virtual void answer_pieces(std::uint64_t call_id, bool ok, std::vector<std::string> pieces) {
    std::string text;
    for (const auto& piece : pieces) text += piece;
    answer_text(call_id, ok, std::move(text));
  }
  // Calls the page callback `callback_id` with a JSON payload.
  virtual void deliver(std::uint32_t callback_id, Json payload) = 0;
  // The same with the payload already written as JSON text (a large message
  // written straight from its records). A page that looks at values reads it back.
  virtual void deliver_text(std::uint32_t callback_id, std::string json_text) {
    deliver(callback_id, util::parse_json_keeping_last(json_text));
  }
  // Calls it with {index, message} where message is an ArrayBuffer of `bytes`.
  virtual void deliver_bytes(std::uint32_t callback_id, std::uint32_t index, std::string bytes) = 0;
  // Label of the window the page belongs to ("main", "spotlight").
  virtual std::string window_label() const = 0;
  // True once the page that made the call was replaced (reloaded, navigated away)
  // or its window closed: nothing sent to it arrives any more.
  virtual bool gone() const { return false; }
  // How many of the answers and messages sent to the page it has not run yet. A stream that
  // keeps this under a bound waits while the page is behind, so that neither the page's queue
  // nor the core's grows with a source faster than the page.
  virtual std::size_t in_flight() const { return 0; }
};

}  // namespace dispatch
