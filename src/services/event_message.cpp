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

std::string encode_event(const EventMessage& event) {
  return util::dump_json(json_codec::to_json(event));
}

std::optional<EventMessage> decode_event(std::string_view line) {
  try {
    util::Json value = util::parse_json(line);
    if (!value.is_object()) return std::nullopt;
    return json_codec::from_json<EventMessage>(value);
  } catch (const util::JsonError&) {
    return std::nullopt;
  }
}

}  // namespace services

TW_JSON_INSTANTIATE(services::EventActor)
TW_JSON_INSTANTIATE(services::EventMessage)
