#pragma once
// What a page sends to steer a running terminal (typed bytes, the end of the
// session, for pods a new size), and the one message a terminal sends back:
// its output bytes. Events are read by the codec as {"event": tag, "data":
// payload} or [tag, payload]; the core only reads them.
#include "util/json.hpp"
#include "util/json_codec.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace services {

// --- container terminals, keyed by the container id that opened them

struct TerminalInput {
  static constexpr std::string_view json_struct_variant = "TerminalEvent::Input";
  std::string id;
  std::vector<std::uint8_t> data;
};
TW_JSON_RECORD(TerminalInput, (id), (data))

struct TerminalClose {
  static constexpr std::string_view json_struct_variant = "TerminalEvent::Close";
  std::string id;
};
TW_JSON_RECORD(TerminalClose, (id))

struct TerminalEvent : std::variant<TerminalInput, TerminalClose> {
  using variant::variant;
};
TW_JSON_UNION(TerminalEvent, json_codec::adjacent("event", "data"), "input", "close")

// --- pod terminals, keyed by the session id their open command returned

struct K8sTerminalInput {
  static constexpr std::string_view json_struct_variant = "K8sTerminalEvent::Input";
  std::string session_id;
  std::vector<std::uint8_t> data;
};
TW_JSON_RECORD(K8sTerminalInput, (session_id, "sessionId"), (data))

struct K8sTerminalClose {
  static constexpr std::string_view json_struct_variant = "K8sTerminalEvent::Close";
  std::string session_id;
};
TW_JSON_RECORD(K8sTerminalClose, (session_id, "sessionId"))

struct K8sTerminalResize {
  static constexpr std::string_view json_struct_variant = "K8sTerminalEvent::Resize";
  std::string session_id;
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
};
TW_JSON_RECORD(K8sTerminalResize, (session_id, "sessionId"), (cols), (rows))

struct K8sTerminalEvent : std::variant<K8sTerminalInput, K8sTerminalClose, K8sTerminalResize> {
  using variant::variant;
};
TW_JSON_UNION(K8sTerminalEvent, json_codec::adjacent("event", "data"), "input", "close", "resize")

// {"data":[b0,b1,...]}: one chunk of a terminal's output, every byte as a
// number from 0 to 255, as the page's terminals read it.
util::Json terminal_data_message(std::string bytes);

}  // namespace services
