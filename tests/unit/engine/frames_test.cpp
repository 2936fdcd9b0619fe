/*
 * Checks the decoder that turns the engine's multiplexed byte stream into typed pieces of output.
 * Helpers build frames and run the usual loop: feed some bytes, then call next until it has
 * nothing more to give. The same input is cut in many ways to show that the result does not depend
 * on how bytes arrive. Other tests cover the state between frames and the errors raised for
 * headers that cannot be accepted.
 */
#include "engine/error.hpp"
#include "engine/frames.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace frames_cases {

using engine::EngineError;
using engine::ErrorKind;
using engine::FrameDecoder;
using engine::Output;
using engine::OutputKind;

// Builds an 8-byte header followed by the payload. Byte 0 is the stream id, bytes 1 to 3 stay
// zero, and bytes 4 to 7 hold the length with the highest byte first. A payload of 70000 bytes,
// 0x00011170, gives 00 01 11 70.
std::string frame(unsigned char stream, std::string_view payload) {
  std::string h(8, '\0');
  h[0] = static_cast<char>(stream);
  auto n = payload.size();
  h[4] = static_cast<char>(n >> 24);
  h[5] = static_cast<char>(n >> 16);
  h[6] = static_cast<char>(n >> 8);
  h[7] = static_cast<char>(n);
  return h + std::string(payload);
}

// Drains the decoder after each piece, because one piece may complete several frames or none.
// Input must end exactly at the end of a frame, or the boundary check fails.
std::vector<Output> decode(const std::vector<std::string_view>& pieces) {
  FrameDecoder d;
  std::vector<Output> out;
  for (auto p : pieces) {
    d.feed(p);
    while (auto f = d.next()) out.push_back(*f);
  }
  EXPECT_TRUE(d.at_boundary());
  return out;
}

TEST(FrameDecoder, DecodesEveryWayTheInputIsSplit) {
  const std::string big(70000, 'b');  // length bytes beyond the lowest one
  // Strings containing NUL bytes are built with an explicit length, or they would stop at the
  // first one. The header-like payload shows that the decoder skips by length and does not search
  // the payload for headers. An empty frame yields no output, and decoding goes on with the next
  // frame.
  struct Case {
    const char* name;
    std::string input;
    std::vector<Output> want;
  } cases[] = {
      {"one stdout frame", frame(1, "hi\n"), {{OutputKind::std_out, "hi\n"}}},
      {"streams keep their kind",
       frame(1, "out") + frame(2, "err") + frame(0, "in"),
       {{OutputKind::std_out, "out"}, {OutputKind::std_err, "err"}, {OutputKind::std_in, "in"}}},
      {"empty frames are skipped", frame(1, "") + frame(2, "x"), {{OutputKind::std_err, "x"}}},
      {"payload with NUL and header-like bytes",
       frame(1, std::string("\x01\0\0\0\0\0\0\x02z", 9)),
       {{OutputKind::std_out, std::string("\x01\0\0\0\0\0\0\x02z", 9)}}},
      {"large frame", frame(2, big), {{OutputKind::std_err, big}}},
  };
  for (const auto& tc : cases) {
    // Whole, then cut at every position into two pieces, then byte by byte.
    EXPECT_EQ(decode({tc.input}), tc.want) << tc.name;
    // Trying every cut of the 70008-byte input would decode it some 70000 times, so large inputs
    // are cut at every 997th byte, which makes 71 cuts.
    const std::size_t step = tc.input.size() > 1000 ? 997 : 1;
    // The bounds include 0 and the full size, so an empty piece is also fed, once first and once
    // last.
    for (std::size_t cut = 0; cut <= tc.input.size(); cut += step) {
      std::string_view in(tc.input);
      EXPECT_EQ(decode({in.substr(0, cut), in.substr(cut)}), tc.want) << tc.name << " cut at " << cut;
    }
    if (tc.input.size() < 1000) {
      std::vector<std::string_view> bytes;
      for (std::size_t i = 0; i < tc.input.size(); ++i) bytes.push_back(std::string_view(tc.input).substr(i, 1));
      EXPECT_EQ(decode(bytes), tc.want) << tc.name << " byte by byte";
    }
  }
}

TEST(FrameDecoder, PartialFrameIsNotABoundary) {
  FrameDecoder d;
  auto f = frame(1, "abcdef");
  // The frame has 14 bytes, 8 of header and 6 of payload. Five bytes stop inside the header.
  d.feed(std::string_view(f).substr(0, 5));
  EXPECT_FALSE(d.next());
  EXPECT_FALSE(d.at_boundary());
  // Eleven bytes are in now: the whole header and three of the six payload bytes. A known length
  // is not enough to produce output.
  d.feed(std::string_view(f).substr(5, 6));
  EXPECT_FALSE(d.next());
  EXPECT_FALSE(d.at_boundary());
  d.feed(std::string_view(f).substr(11));
  EXPECT_EQ(d.next(), (Output{OutputKind::std_out, "abcdef"}));
  EXPECT_TRUE(d.at_boundary());
}

TEST(FrameDecoder, RefusesBadHeaders) {
  struct Case {
    const char* name;
    std::string input;
    ErrorKind kind;
    const char* text;
  } cases[] = {
      {"unknown stream id", frame(7, "x"), ErrorKind::protocol,
       "Invalid reply from the engine: unknown output stream id 7 in a frame header"},
      {"padding not zero", std::string("\x01\x00\x01\x00\x00\x00\x00\x01x", 9), ErrorKind::protocol,
       "Invalid reply from the engine: malformed frame header"},
      {"the engine's error frame", frame(3, "invalid since"), ErrorKind::stream,
       "Error from the engine in the stream: invalid since"},
  };
  // An unknown id and non-zero padding are protocol errors. Stream id 3 is a valid frame whose
  // payload is the engine's own message, so it is reported under a different kind with that text.
  for (const auto& tc : cases) {
    FrameDecoder d;
    d.feed(frame(1, "before"));
    // Feeding bad bytes must not throw. The error has to wait until next reaches that frame, so
    // the good output before it is still delivered.
    d.feed(tc.input);
    EXPECT_EQ(d.next(), (Output{OutputKind::std_out, "before"})) << tc.name;
    try {
      d.next();
      // Reached if next returns normally, which would otherwise let the case pass without any
      // check.
      ADD_FAILURE() << tc.name << ": accepted";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.kind(), tc.kind) << tc.name;
      EXPECT_STREQ(e.what(), tc.text) << tc.name;
    }
  }
}

}  // namespace frames_cases
