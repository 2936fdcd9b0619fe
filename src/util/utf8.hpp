#pragma once
// UTF-8 checks and lenient decoding of bytes that should be text (process
// output, file names, engine replies).
#include <cstddef>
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

}  // namespace util
