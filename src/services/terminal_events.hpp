#pragma once
// What a page sends to steer a terminal session (container and pod
// terminals), and the one message a terminal channel carries back.
//
// An event is {"event": tag, "data": payload} (members in any order, others
// ignored; the tag may also be {"tag": null}) or [tag, payload]. Decoding
// failures carry the reader's messages, so a malformed event is refused by
// the command layer before any command body sees it.
#include "util/json_codec.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace services {

// --- container terminals: keyed by the container id that opened them ---------

struct TerminalInput {
  std::string id;
  std::vector<std::uint8_t> data;  // the bytes to write, in order
};
TW_JSON_RECORD_LABELLED(TerminalInput, "variant TerminalEvent::Input", (id), (data))

struct TerminalClose {
  std::string id;
};
TW_JSON_RECORD_LABELLED(TerminalClose, "variant TerminalEvent::Close", (id))

struct TerminalEvent : std::variant<TerminalInput, TerminalClose> {
  using variant::variant;
};
TW_JSON_UNION(TerminalEvent, json_codec::adjacent_or_map("event", "data"), "input", "close")

// --- pod terminals: keyed by the session id their open command returned ------

struct K8sTerminalInput {
  std::string session_id;
  std::vector<std::uint8_t> data;
};
TW_JSON_RECORD_LABELLED(K8sTerminalInput, "variant K8sTerminalEvent::Input", (session_id, "sessionId"), (data))

struct K8sTerminalClose {
  std::string session_id;
};
TW_JSON_RECORD_LABELLED(K8sTerminalClose, "variant K8sTerminalEvent::Close", (session_id, "sessionId"))

struct K8sTerminalResize {
  std::string session_id;
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
};
TW_JSON_RECORD_LABELLED(K8sTerminalResize, "variant K8sTerminalEvent::Resize", (session_id, "sessionId"), (cols),
                        (rows))

struct K8sTerminalEvent : std::variant<K8sTerminalInput, K8sTerminalClose, K8sTerminalResize> {
  using variant::variant;
};
TW_JSON_UNION(K8sTerminalEvent, json_codec::adjacent_or_map("event", "data"), "input", "close", "resize")

// The terminal data message: {"data": [the chunk's bytes as numbers]}.
util::Json terminal_data_message(std::string_view chunk);

}  // namespace services
