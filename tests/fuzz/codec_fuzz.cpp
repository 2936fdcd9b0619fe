// The record codec on the terminal events, the saved tunnel list and a channel reference: reading
// either fails with the reader's error or gives a value whose written form
// reads back to itself (a fixed point after one round).
#include "dispatch/channel.hpp"
#include "services/terminal_events.hpp"
#include "state/tunnels.hpp"
#include "util/json_reader.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

template <class T>
void round_trip(const util::Json& value) {
  T first;
  try {
    first = json_codec::from_json<T>(value);
  } catch (const util::JsonError&) {
    return;
  }
  util::Json written = json_codec::to_json(first);
  T second = json_codec::from_json<T>(written);  // what the codec writes, it reads
  if (json_codec::to_json(second) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto id = dispatch::Channel::parse_reference(text)) {
    // Only "__CHANNEL__:" and decimal digits (one "+" allowed) of the very number.
    if (!text.starts_with("__CHANNEL__:")) std::abort();
    auto digits = text.substr(12);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) std::abort();
    if (std::stoull(std::string(digits)) != *id) std::abort();
  }
  util::Json value;
  try {
    value = util::parse_json(text);
  } catch (const util::JsonError&) {
    return 0;
  }
  round_trip<services::TerminalEvent>(value);
  round_trip<services::K8sTerminalEvent>(value);
  round_trip<std::vector<state::PersistedTunnel>>(value);
  round_trip<std::vector<std::uint8_t>>(value);
  round_trip<std::tuple<std::string, std::uint16_t, std::optional<bool>>>(value);
  return 0;
}
