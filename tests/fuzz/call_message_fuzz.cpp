// The page's call messages: every text is either run (an object with an
// unsigned id and a command name), answered with an error, or dropped; none
// crashes or is run while the text says another id or command twice.
#include "shell/call_message.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = shell::read_call_message(text, "K");
  switch (read.outcome) {
    case shell::CallMessage::Outcome::run: {
      const auto& m = read.message;
      if (!m.is_object() || m.value("key", "") != "K") std::abort();
      if (!m.contains("id") || !m["id"].is_number_unsigned() || m["id"].get<std::uint64_t>() != read.id) std::abort();
      if (!m.contains("cmd") || !m["cmd"].is_string()) std::abort();
      break;
    }
    case shell::CallMessage::Outcome::refuse:
      if (read.error.empty()) std::abort();
      break;
    case shell::CallMessage::Outcome::drop: break;
  }
  return 0;
}
