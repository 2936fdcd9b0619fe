/*
 * Checks known pairs in both directions, and that malformed text gives no value at all.
 */
#include "util/base64.hpp"

#include <gtest/gtest.h>

namespace base64_cases {

TEST(Base64, RoundTripsAllLengths) {
  struct Case { const char* raw; const char* text; } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(util::base64_encode(c.raw), c.text);
    EXPECT_EQ(util::base64_decode(c.text), std::string(c.raw));
  }
  // The explicit length matters: the first byte is zero and would otherwise end the string.
  std::string binary("\x00\xff\x10\x80", 4);
  EXPECT_EQ(util::base64_decode(util::base64_encode(binary)), binary);
}

TEST(Base64, DecodingIsStrict) {
  // `Zh==` is refused for its leftover bits: `h` is 33, whose low four bits are not zero.
  for (const char* bad : {"Zg", "Zm8", "Zg=", "Z===", "Zm9v!A==", "Zh==", "Zm9=", "Zg==Zg==", "=Zg="})
    EXPECT_EQ(util::base64_decode(bad), std::nullopt) << bad;
}

}  // namespace base64_cases
