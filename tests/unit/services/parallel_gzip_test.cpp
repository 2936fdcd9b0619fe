// Blocks deflated side by side must join into one gzip member any reader takes
// whole: every block boundary, the empty input, one and many workers, and a
// ratio close to one stream's.
#include "services/parallel_gzip.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <stdexcept>
#include <string>

namespace parallel_gzip_cases {

// zlib's own gzip reader, with the member's CRC and length checked; throws on anything else.
std::string gunzip(const std::string& member) {
  // Zeroed fields make zlib use its default allocator and start without input.
  z_stream s{};
  // Adding 16 to the window bits makes zlib accept only the gzip format; 15 allows the largest
  // window, 32 KiB.
  if (inflateInit2(&s, 16 + 15) != Z_OK) throw std::runtime_error("inflateInit2");
  std::string out;
  char buf[65536];
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
  s.avail_in = static_cast<uInt>(member.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    s.next_out = reinterpret_cast<Bytef*>(buf);
    s.avail_out = sizeof buf;
    rc = inflate(&s, Z_NO_FLUSH);
    // A member that is cut short ends up here too: once the input is used up and no progress is
    // possible, inflate returns Z_BUF_ERROR, so the loop cannot spin forever. The state is freed
    // before the throw because z_stream has no destructor.
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&s);
      throw std::runtime_error("not one whole gzip member: " + std::to_string(rc));
    }
    out.append(buf, sizeof buf - s.avail_out);
  }
  // inflate stops at the end of the first member, so input left over means that the blocks did not
  // join into a single one.
  bool trailing = s.avail_in != 0;
  inflateEnd(&s);
  if (trailing) throw std::runtime_error("bytes after the member");
  return out;
}

std::string gzip_parallel(const std::string& input, unsigned threads, std::size_t piece) {
  std::string out;
  services::ParallelGzip gz([&](std::string_view b) { out.append(b); }, threads);
  // An empty input never enters this loop, so finish alone has to produce a complete member.
  for (std::size_t at = 0; at < input.size(); at += piece) gz.write(std::string_view(input).substr(at, piece));
  gz.finish();
  return out;
}

std::string mixed(std::size_t size) {
  // The fixed seed gives the same bytes on every run. Repeated text mixed with 40 random bytes a
  // line gives the compressor both matches and incompressible data.
  std::mt19937 rng(7);
  std::string s;
  s.reserve(size);
  while (s.size() < size) {
    s += "line " + std::to_string(s.size() % 9973) + " of a text file that repeats itself\n";
    for (int i = 0; i < 40; ++i) s.push_back(static_cast<char>(rng() & 0xff));
  }
  s.resize(size);
  return s;
}

TEST(ParallelGzip, EverySizeReadsBackWhole) {
  constexpr std::size_t block = 128 * 1024;
  // The sizes lie on, just below and just above a multiple of 128 KiB; the largest is 24 such
  // blocks and 17 bytes.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, block - 1, block, block + 1, 2 * block, std::size_t{3 * 1024 * 1024 + 17}})
    for (unsigned threads : {1u, 4u})
      for (std::size_t piece : {std::size_t{1000}, std::size_t{1} << 20}) {
        SCOPED_TRACE(testing::Message() << "size " << size << ", threads " << threads << ", pieces of " << piece);
        std::string input = mixed(size);
        EXPECT_EQ(gunzip(gzip_parallel(input, threads, piece)), input);
      }
}

TEST(ParallelGzip, TheRatioStaysNearOneStreams) {
  std::string text;
  for (int i = 0; text.size() < 4u << 20; ++i) text += "2026-12-17T20:00:00Z INFO request " + std::to_string(i * 7919 % 100003) + " served\n";
  // Goes in as the room available and comes back from compress2 as the compressed size, which is
  // what the comparison below uses.
  uLongf single = compressBound(static_cast<uLong>(text.size()));
  std::string one(single, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(one.data()), &single, reinterpret_cast<const Bytef*>(text.data()),
                      static_cast<uLong>(text.size()), 6),
            Z_OK);
  auto parallel = gzip_parallel(text, 4, 1 << 16);
  // Allows 2 percent for cutting the text into blocks, plus 64 bytes for fixed overhead.
  EXPECT_LT(static_cast<double>(parallel.size()), 1.02 * static_cast<double>(single) + 64);
}

TEST(ParallelGzip, ASinkThatFailsStopsTheWriter) {
  int calls = 0;
  services::ParallelGzip gz(
      [&](std::string_view) {
        if (++calls > 1) throw std::runtime_error("disk full");  // the header goes, the first block does not
      },
      2);
  std::string input = mixed(8u << 20);
  // Both calls stand inside because the sink's error may reach the caller from either of them.
  EXPECT_THROW(
      {
        gz.write(input);
        gz.finish();
      },
      std::runtime_error);
}

}  // namespace parallel_gzip_cases
