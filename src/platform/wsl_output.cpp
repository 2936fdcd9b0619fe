/*
 * Tells UTF-16LE from UTF-8 by the bytes alone and returns trimmed UTF-8.
 */
#include "platform/wsl_output.hpp"

#include "util/trim.hpp"
#include "util/utf8.hpp"

namespace platform {
namespace {

// Removes every occurrence of `what`.
void erase_all(std::string& text, std::string_view what) {
  std::size_t at = 0;
  while ((at = text.find(what, at)) != std::string::npos) text.erase(at, what.size());
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::string decode_wsl_output(std::string_view bytes) {
  const std::size_t n = bytes.size();
  if (n >= 2 && n % 2 == 0) {
    std::size_t zero_high = 0;
    for (std::size_t i = 1; i < n; i += 2) zero_high += bytes[i] == '\0';
    // "ok" in UTF-16LE is 6F 00 6B 00: zero_high is 2 and 4 >= 2 holds. As UTF-8 it has none, and
    // 0 >= 1 fails.
    if (2 * zero_high >= n / 2) {
      if (auto text = util::utf16_to_utf8(bytes, true)) {
        erase_all(*text, kByteOrderMark);
        return std::string(util::trim_whitespace(*text));
      }
    }
  }
  std::string text = util::utf8_lossy(bytes);
  // The explicit length 1 is needed: "\0" alone would make an empty view, and erase_all would
  // never end on one.
  erase_all(text, std::string_view("\0", 1));
  erase_all(text, kByteOrderMark);
  return std::string(util::trim_whitespace(text));
}

}  // namespace platform
