// The frame decoder under every split: the first byte of the input chooses
// where the rest is cut, and the frames (or the error) must be those of the
// whole input fed at once.
#include "engine/error.hpp"
#include "engine/frames.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Decoded {
  std::vector<engine::Output> frames;
  bool failed = false;
  bool boundary = true;
  bool operator==(const Decoded&) const = default;
};

// Joins adjacent pieces of one stream: a split may cut a frame's payload but
// never moves bytes to another stream.
std::vector<engine::Output> joined(const std::vector<engine::Output>& frames) {
  std::vector<engine::Output> out;
  for (const auto& f : frames) {
    if (!out.empty() && out.back().kind == f.kind) out.back().bytes += f.bytes;
    else out.push_back(f);
  }
  return out;
}

Decoded decode(std::string_view input, std::size_t step) {
  Decoded d;
  engine::FrameDecoder decoder;
  try {
    for (std::size_t at = 0; at < input.size(); at += step) {
      decoder.feed(input.substr(at, step));
      while (auto frame = decoder.next()) d.frames.push_back(std::move(*frame));
    }
  } catch (const engine::EngineError&) {
    d.failed = true;
  }
  d.boundary = decoder.at_boundary();
  d.frames = joined(d.frames);
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t step = 1 + data[0] % 16;
  Decoded whole = decode(input, input.size() + 1);
  Decoded split = decode(input, step);
  if (whole.failed != split.failed) std::abort();
  if (!whole.failed && !(whole == split)) std::abort();
  return 0;
}
