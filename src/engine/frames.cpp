/*
 * Turns a byte stream into frames: feed() buffers the bytes and next() takes out one complete
 * frame per call by advancing offset_.
 */
#include "engine/frames.hpp"

#include "engine/error.hpp"

#include <fmt/format.h>

namespace engine {

void FrameDecoder::feed(std::string_view bytes) {
  // Erasing only once half the buffer is consumed limits copying: 10 used bytes of 30 stay, 15 of
  // 30 go.
  if (offset_ > 0 && offset_ >= pending_.size() / 2) {
    pending_.erase(0, offset_);
    offset_ = 0;
  }
  pending_.append(bytes);
}

std::optional<Output> FrameDecoder::next() {
  constexpr std::size_t header = 8;
  for (;;) {
    if (pending_.size() - offset_ < header) return std::nullopt;
    auto h = reinterpret_cast<const unsigned char*>(pending_.data() + offset_);
    if (h[0] > 3) throw EngineError::protocol(fmt::format("unknown output stream id {} in a frame header", h[0]));
    if (h[1] != 0 || h[2] != 0 || h[3] != 0) throw EngineError::protocol("malformed frame header");
    std::size_t size = (std::size_t(h[4]) << 24) | (std::size_t(h[5]) << 16) | (std::size_t(h[6]) << 8) | h[7];
    if (pending_.size() - offset_ - header < size) return std::nullopt;
    bool engine_error = h[0] == 3;  // the engine's own error text, not output
    auto kind = static_cast<OutputKind>(h[0]);
    std::string payload = pending_.substr(offset_ + header, size);
    // Advancing before the throw consumes the error frame, whereas a malformed header stays and
    // throws again on the next call.
    offset_ += header + size;
    if (engine_error) throw EngineError::stream_frame(std::move(payload));
    if (size == 0) continue;
    return Output{kind, std::move(payload)};
  }
}

}  // namespace engine
