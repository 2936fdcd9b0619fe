// What `wsl` prints, read as text: its management commands write UTF-16LE,
// the programs inside the distribution UTF-8; marks, NULs and line ends go.
#include "platform/wsl.hpp"

#include <gtest/gtest.h>

#include <string>

namespace wsl_output_cases {

std::string bytes(std::initializer_list<unsigned char> b) { return std::string(b.begin(), b.end()); }

// The bytes of a text as UTF-16LE without a mark.
std::string utf16le(std::u16string_view text) {
  std::string out;
  for (char16_t u : text) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

TEST(DecodeWslOutput, ReadsEachFormWslPrints) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"nothing", "", ""},
      {"UTF-16LE with a mark and CR LF", bytes({0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00, 0x0D, 0x00, 0x0A, 0x00}), "AB"},
      {"UTF-8 of even length without zero bytes", "Ubuntu\r\n", "Ubuntu"},
      {"a listing in UTF-16LE", utf16le(u"tarnowick-backend\r\nUbuntu\r\n"), "tarnowick-backend\r\nUbuntu"},
      {"marks inside the UTF-16 text", utf16le(u"\uFEFFa\uFEFFb"), "ab"},
      {"letters beyond ASCII", utf16le(u"Zustand: Ausgef\u00fchrt \u20ac"), "Zustand: Ausgef\xC3\xBChrt \xE2\x82\xAC"},
      {"a pair of surrogates", utf16le(u"xy\U0001F600"), "xy\xF0\x9F\x98\x80"},
      // Odd length: never UTF-16, so the NULs go and the letters stay.
      {"odd length", utf16le(u"ok") + "!", "ok!"},
      // A lone surrogate is no UTF-16: the bytes are read as UTF-8, NULs dropped.
      {"a lone high surrogate", bytes({0x41, 0x00, 0x42, 0x00, 0x00, 0xD8}), "AB\xEF\xBF\xBD"},
      {"a lone low surrogate", utf16le(u"a") + bytes({0x00, 0xDC}), "a\xEF\xBF\xBD"},
      {"a UTF-8 mark and NULs", std::string("\xEF\xBB\xBFhi\0\0 ", 8), "hi"},
      {"too few zero bytes for UTF-16", bytes({'a', 'b', 'c', 'd', 'e', 0x00}), "abcde"},
      {"invalid UTF-8", "caf\xE9 ", "caf\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::decode_wsl_output(c.in), c.out) << c.what;
}

TEST(DecodeWslOutput, UnicodeBlanksAroundTheTextGo) {
  EXPECT_EQ(platform::decode_wsl_output(utf16le(u"\u3000\u00a0name\u2028")), "name");
}

TEST(WslDistributionArgs, PrefixTheDistributionAndKeepEachArgument) {
  EXPECT_EQ(platform::wsl_distribution_args({"sh", "-c", "a b; c"}),
            (std::vector<std::string>{"-d", "tarnowick-backend", "--", "sh", "-c", "a b; c"}));
}

}  // namespace wsl_output_cases
