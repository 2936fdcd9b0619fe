// Trimming white space as Unicode defines it, and only well-formed UTF-8 of it.
#include "util/trim.hpp"

#include <gtest/gtest.h>

#include <string>

namespace trim_cases {

TEST(TrimWhitespace, BlanksAtBothEndsGoAndNothingElse) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"  \t\r\n", ""},
      {" a b ", "a b"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},         // no-break space, ideographic space
      {"\xE2\x80\xA8x\xC2\x85", "x"},         // line separator, next line
      {"\xC2\xA0", ""},
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},     // zero-width space is not white space
      {"\xFFx\xFE", "\xFFx\xFE"},             // bytes that are no UTF-8 stay
      // Overlong forms of a space, a line feed and a no-break space are not white space.
      {"\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0"},
      {"\xE0\x80\xA0x", "\xE0\x80\xA0x"},
      {"x\xF0\x80\x80\x8A", "x\xF0\x80\x80\x8A"},
      {"\xE0\x82\xA0 x", "\xE0\x82\xA0 x"},
      {" x\xC2", "x\xC2"},                    // a cut sequence at the end stays
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(util::trim_whitespace(c.in)), c.out) << testing::PrintToString(c.in);
}

}  // namespace trim_cases
