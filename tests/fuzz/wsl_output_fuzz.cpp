// What `wsl` prints, read as text, against its promises: the text is valid
// UTF-8, holds no byte-order mark, has no white space at either end, and a
// text that was not read as UTF-16 holds no NUL.
#include "platform/wsl_output.hpp"
#include "util/trim.hpp"
#include "util/utf8.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string text = platform::decode_wsl_output(bytes);
  if (!util::is_valid_utf8(text)) std::abort();
  if (text.find("\xEF\xBB\xBF") != std::string::npos) std::abort();
  if (util::trim_whitespace(text) != text) std::abort();
  // Odd lengths never take the UTF-16 reading, so no NUL survives.
  if (size % 2 == 1 && text.find('\0') != std::string::npos) std::abort();
  return 0;
}
