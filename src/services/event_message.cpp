#include "services/event_message.hpp"

namespace services {

std::int64_t event_time_secs(const EventMessage& event) {
  if (event.time) return *event.time;
  if (event.timeNano) return *event.timeNano / 1'000'000'000;  // C++ division truncates toward zero
  return 0;
}

std::optional<std::string_view> event_type_name(const EventMessage& event) {
  if (!event.Type) return std::nullopt;
  for (const auto& entry : json_enum_names(json_codec::Tag<EventType>{}))
    if (entry.value == *event.Type) return entry.name;
  return std::nullopt;
}

std::string encode_event(const EventMessage& event) { return json_codec::to_text(event); }

std::optional<EventMessage> decode_event(std::string_view line) {
  // Only an object is an event (a record could also be read from an array):
  // in JSON text that is what starts with "{" after a byte-order mark and blanks.
  std::string_view rest = line;
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  auto first = rest.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || rest[first] != '{') return std::nullopt;
  try {
    return json_codec::read_text<EventMessage>(line, util::JsonKeys::strict);
  } catch (const util::JsonError&) {
    return std::nullopt;
  }
}

}  // namespace services

TW_JSON_INSTANTIATE(services::EventActor)
TW_JSON_INSTANTIATE(services::EventMessage)
