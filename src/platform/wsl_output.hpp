#pragma once
// Text of what `wsl` itself prints: its management commands write UTF-16LE,
// the programs inside a distribution UTF-8.
#include <string>
#include <string_view>

namespace platform {

// UTF-16LE when the bytes look like it (even length, at least half of the
// units with a zero high byte, valid UTF-16), byte-order marks removed;
// otherwise UTF-8 with invalid sequences replaced and NULs and byte-order
// marks removed. White space at both ends removed.
std::string decode_wsl_output(std::string_view bytes);

}  // namespace platform
