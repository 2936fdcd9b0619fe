#pragma once
// Trimming of white space as Unicode defines it (the White_Space property:
// ASCII blanks and controls \t \n \v \f \r, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
#include <string_view>

namespace util {

// The text without white space at either end; bytes that are not valid
// UTF-8 are never white space.
std::string_view trim_whitespace(std::string_view text);

}  // namespace util
