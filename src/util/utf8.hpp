#pragma once
// UTF-8 checks and lenient decoding of bytes that should be text (process
// output, file names, engine replies).
#include <cstddef>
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

// Appends the code point as UTF-8.
void append_utf8(std::string& out, char32_t c);
// UTF-16 (no mark) as UTF-8; nothing when a unit is cut off or a surrogate is
// unpaired.
std::optional<std::string> utf16_to_utf8(std::string_view bytes, bool little_endian);

}  // namespace util
