#pragma once
// The engine's multiplexed output (logs, attach and exec without a terminal):
// frames of an 8-byte header — stream id, three zero bytes, big-endian payload
// length — and the payload. The decoder is fed whatever bytes arrive, however
// they are split, from a reply body or a hijacked connection alike.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Where a piece of output came from. console is the raw output of a
// container that runs with a terminal, which has no frames.
enum class OutputKind : std::uint8_t { std_in = 0, std_out = 1, std_err = 2, console = 3 };

struct Output {
  OutputKind kind = OutputKind::console;
  std::string bytes;
  bool operator==(const Output&) const = default;
};

class FrameDecoder {
 public:
  void feed(std::string_view bytes);
  // The next complete frame, or nothing until more bytes are fed. Empty
  // frames are skipped. Throws EngineError: protocol for an unknown stream id
  // or non-zero padding, stream for the engine's own error frame (id 3).
  std::optional<Output> next();
  // True when no part of a frame is held: the input may end here.
  bool at_boundary() const { return pending_.size() == offset_; }

 private:
  std::string pending_;
  std::size_t offset_ = 0;
};

}  // namespace engine
