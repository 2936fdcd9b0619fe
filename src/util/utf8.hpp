#pragma once
// UTF-8 checks and lenient decoding of bytes that should be text (process
// output, file names, engine replies).
#include <string>
#include <string_view>

namespace util {

bool is_valid_utf8(std::string_view bytes);
// Valid sequences are kept; each maximal invalid subpart becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace util
