#pragma once
// One gzip member (deflate level 6) written on several cores, as pigz does:
// the input is cut into blocks that are deflated side by side, each primed
// with the 32 KiB before it so the ratio stays close to a single stream's, and
// joined in order on byte boundaries into one deflate stream. Any gzip reader
// (libarchive, gzip -d) reads the result as one member.
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace services {

class ParallelGzip {
 public:
  // `sink` takes the compressed bytes in order, on the writer's thread; it
  // throws to stop. `threads` 0 takes the machine's cores (at most 8).
  explicit ParallelGzip(std::function<void(std::string_view)> sink, unsigned threads = 0, int level = 6);
  ~ParallelGzip();
  ParallelGzip(const ParallelGzip&) = delete;
  ParallelGzip& operator=(const ParallelGzip&) = delete;

  void write(std::string_view bytes);
  // Ends the member (final block, CRC and length). Nothing may be written after.
  void finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace services
