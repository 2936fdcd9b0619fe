// UTF-8 checks, lossy decoding, trimming and base64 against their promises:
// the lossy text is valid and keeps valid input as it is, trimming takes off
// only well-formed white space and is idempotent, base64 round-trips.
#include "util/base64.hpp"
#include "util/trim.hpp"
#include "util/utf8.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// A slow, plain reading of well-formed UTF-8 (RFC 3629, table 3-7 of Unicode).
bool reference_valid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    std::size_t n = b(0) < 0x80 ? 1 : (b(0) & 0xE0) == 0xC0 ? 2 : (b(0) & 0xF0) == 0xE0 ? 3 : (b(0) & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    std::uint32_t c = n == 1 ? b(0) : b(0) & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      if ((b(k) & 0xC0) != 0x80) return false;
      c = (c << 6) | (b(k) & 0x3F);
    }
    static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

bool is_blank(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The blank a well-formed prefix of `s` encodes, with its length; 0 otherwise.
std::size_t leading_blank(std::string_view s) {
  for (std::size_t n = 1; n <= 4 && n <= s.size(); ++n) {
    if (!reference_valid(s.substr(0, n))) continue;
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    std::uint32_t c = n == 1 ? b(0) : b(0) & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (b(k) & 0x3F);
    return is_blank(c) ? n : 0;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool valid = util::is_valid_utf8(text);
  if (valid != reference_valid(text)) std::abort();
  const std::string lossy = util::utf8_lossy(text);
  if (!util::is_valid_utf8(lossy)) std::abort();
  if (valid && lossy != text) std::abort();

  const std::string_view trimmed = util::trim_whitespace(text);
  if (trimmed.data() < text.data() || trimmed.data() + trimmed.size() > text.data() + text.size()) std::abort();
  if (util::trim_whitespace(trimmed) != trimmed) std::abort();
  if (leading_blank(trimmed) != 0) std::abort();
  // What was taken off the front is blanks only, each well-formed.
  for (std::string_view front = text.substr(0, trimmed.data() - text.data()); !front.empty();) {
    std::size_t n = leading_blank(front);
    if (n == 0) std::abort();
    front.remove_prefix(n);
  }

  auto decoded = util::base64_decode(util::base64_encode(text));
  if (!decoded || *decoded != text) std::abort();
  if (auto bytes = util::base64_decode(text)) {
    if (util::base64_encode(*bytes) != text) std::abort();  // strict: one spelling per value
  }
  return 0;
}
