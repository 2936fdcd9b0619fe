#pragma once
// The engine events monitor: `monitor_events`, `monitor_events_filtered`,
// `stop_events`. One monitor runs per application (cancellation id
// "__events_monitor__"); it follows the engine's event stream of the
// connection in use, stores every event in the event store under the host
// key it started with, forwards it on the page's channel, and reports its
// connection state there. A silent stream is checked with a ping; after a
// failure it reconnects with a growing delay until it is stopped.
//
// The engine stream is never narrowed by the page's filter: the history and
// the list refreshes need every event, and the page filters what it shows.
// Only `since` reaches the engine, as the point to replay from.
#include "dispatch/args.hpp"
#include "dispatch/command_table.hpp"
#include "dispatch/result.hpp"
#include "engine/target.hpp"
#include "services/event_message.hpp"
#include "services/event_storage.hpp"
#include "state/app_state.hpp"
#include "util/json_codec.hpp"
#include "util/oneshot.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace commands {

struct EventFilterOptions {
  std::optional<std::vector<std::string>> types;
  std::optional<std::vector<std::string>> actions;
  std::optional<std::vector<std::string>> containers;
  std::optional<std::vector<std::string>> images;
  std::optional<std::int64_t> since;  // Unix seconds
  std::optional<std::int64_t> until;  // Unix seconds
};
TW_JSON_RECORD(EventFilterOptions, (types), (actions), (containers), (images), (since), (until))

// {"status": "..."}; "error" adds "message".
struct StatusDisconnected {
  using json_unit = void;
};
struct StatusConnecting {
  using json_unit = void;
};
struct StatusConnected {
  using json_unit = void;
};
struct StatusReconnecting {
  using json_unit = void;
};
struct StatusError {
  std::string message;
};
TW_JSON_RECORD(StatusError, (message))
struct ConnectionStatus
    : std::variant<StatusDisconnected, StatusConnecting, StatusConnected, StatusReconnecting, StatusError> {
  using variant::variant;
};
TW_JSON_UNION(ConnectionStatus, json_codec::internal("status"), "disconnected", "connecting", "connected",
              "reconnecting", "error")

// The messages of the monitor's channel: {"type": ..., "data": ...}.
struct EventStreamMessage
    : std::variant<ConnectionStatus, services::EventMessage, std::vector<services::EventMessage>> {
  using variant::variant;
};
TW_JSON_UNION(EventStreamMessage, json_codec::adjacent("type", "data"), "status", "event", "batch")

// The monitor's clock. The defaults are the product's; tests shorten them.
struct MonitorTimings {
  std::chrono::milliseconds heartbeat{30'000};   // silence before the engine is pinged
  std::chrono::milliseconds ping_limit{5'000};   // the ping's time limit
  std::chrono::milliseconds backoff_unit{1'000};  // back-off delays are multiples of this
};

// min(30, 2^min(attempts, 5)) units: 1, 2, 4, 8, 16, 30, 30, ...
std::chrono::milliseconds backoff_delay(std::uint32_t attempts, std::chrono::milliseconds unit);

// The engine's query: `since` only (see above).
engine::Query build_events_query(const std::optional<EventFilterOptions>& filter);

// The container whose public tunnels must stop: the actor of a container
// event "die", "destroy" or "stop" (exactly these letters).
std::optional<std::string> stopped_container_id(const services::EventMessage& event);

// What the monitor awaits for a stopped container before it forwards the
// event; the public-tunnel module sets it. Nothing by default.
using ContainerStoppedHook = std::function<boost::asio::awaitable<void>(const state::AppState&, std::string)>;
void set_container_stopped_hook(ContainerStoppedHook hook);

// Opens the store (its folder, the flush task), registers the monitor under
// "__events_monitor__" (stopping the one registered before) and spawns it.
// ShellError or IoError from the store's folder; nothing is replaced then.
boost::asio::awaitable<dispatch::Result<void>> start_events_monitor(const state::AppState& state,
                                                                    dispatch::ChannelPtr channel,
                                                                    std::optional<EventFilterOptions> filter,
                                                                    MonitorTimings timings = {});

// monitor_events, monitor_events_filtered, stop_events. The history's
// commands are a module of their own (commands/event_storage.hpp).
void register_event_commands(dispatch::CommandTable& table);

}  // namespace commands
