#pragma once
// The engine's event record as the event stream sends it and the event
// history stores it: one compact JSON object per event, members in the order
// Type, Action, Actor, scope, time, timeNano, absent members left out.
#include "util/json_codec.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace services {

// The engine's event kinds; `empty` is the kind "".
enum class EventType { empty, builder, config, container, daemon, image, network, node, plugin, secret, service, volume };
TW_JSON_ENUM(EventType, (empty, ""), (builder), (config), (container), (daemon), (image), (network), (node), (plugin),
             (secret), (service), (volume))

enum class EventScope { empty, local, swarm };
TW_JSON_ENUM(EventScope, (empty, ""), (local), (swarm))

struct EventActor {
  std::optional<std::string> ID;
  std::optional<std::map<std::string, std::string>> Attributes;
  bool operator==(const EventActor&) const = default;
};
TW_JSON_RECORD_SKIP_ABSENT(EventActor, (ID), (Attributes))

struct EventMessage {
  std::optional<EventType> Type;
  std::optional<std::string> Action;
  std::optional<EventActor> Actor;
  std::optional<EventScope> scope;
  std::optional<std::int64_t> time;      // Unix seconds
  std::optional<std::int64_t> timeNano;  // Unix nanoseconds
  bool operator==(const EventMessage&) const = default;
};
TW_JSON_RECORD_SKIP_ABSENT(EventMessage, (Type), (Action), (Actor), (scope), (time), (timeNano))

// `time`, else `timeNano` / 1e9 truncated toward zero, else 0.
std::int64_t event_time_secs(const EventMessage& event);
// The kind's text ("" for the empty kind); nothing when the event has no Type.
std::optional<std::string_view> event_type_name(const EventMessage& event);

// The compact JSON text of one event, as a history line holds it (no LF).
std::string encode_event(const EventMessage& event);
// One history line: a JSON object of the record's shape, nothing else after
// it. Nothing when it does not parse (not an object, a kind or scope outside
// the engine's lists, a member of the wrong type, a key given twice).
std::optional<EventMessage> decode_event(std::string_view line);

}  // namespace services

// Read and written by the store, the history and the live feed: compiled once, in event_message.cpp.
TW_JSON_EXTERN(services::EventActor)
TW_JSON_EXTERN(services::EventMessage)
