#pragma once
// Standard base64 (RFC 4648 alphabet). Decoding is strict: padding is
// required and any character outside the alphabet fails.
#include <optional>
#include <string>
#include <string_view>

namespace util {

std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace util
