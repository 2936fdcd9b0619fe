#pragma once
// UTF-8 checks and lenient decoding of bytes that should be text (process
// output, file names, engine replies).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace util {

bool is_valid_utf8(std::string_view bytes);
// Length of the well-formed sequence that starts at byte `i` (1 to 4), or 0
// when none does (overlong forms, surrogates and code points above U+10FFFF
// included).
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i);
// Valid sequences are kept; each maximal invalid subpart becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The length in UTF-16 code units of UTF-8 text given in pieces, in order (a character may
// be cut between two), as a page's decoder counts it; text that is not valid UTF-8 has none,
// since a decoder would replace its bytes and the count would not hold.
class Utf16Length {
 public:
  void add(std::string_view piece);
  // nullopt when the text is not valid UTF-8 or ends inside a character.
  std::optional<std::size_t> result() const;

 private:
  std::size_t units_ = 0;
  std::uint8_t need_ = 0;  // continuation bytes still due
  std::uint8_t lo_ = 0x80, hi_ = 0xBF;  // the range of the next continuation byte
  bool bad_ = false;
};

// Appends the code point as UTF-8.
void append_utf8(std::string& out, char32_t c);
// UTF-16 (no mark) as UTF-8; nothing when a unit is cut off or a surrogate is
// unpaired.
std::optional<std::string> utf16_to_utf8(std::string_view bytes, bool little_endian);

}  // namespace util
