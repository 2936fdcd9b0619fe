#pragma once
// Commands of the stored event history: `get_event_storage_stats`,
// `clear_event_storage`, `load_historical_events` and `export_events`. Each
// opens the event store first (the "events" folder of the application data
// folder) and works on the files of the connection in use.
#include "dispatch/command_table.hpp"
#include "dispatch/result.hpp"
#include "services/event_history.hpp"
#include "state/app_state.hpp"

#include <boost/asio/awaitable.hpp>

#include <string>

namespace commands {

// The page of `load_historical_events` (also what `export_events` writes).
boost::asio::awaitable<dispatch::Result<services::EventPage>> query_events(const state::AppState& state,
                                                                           services::LoadEventsOptions options);

// The format is checked first; the target is replaced only by a complete export.
boost::asio::awaitable<dispatch::Result<void>> export_events(const state::AppState& state, std::string path,
                                                             std::string format, services::LoadEventsOptions options);

void register_event_storage_commands(dispatch::CommandTable& table);

}  // namespace commands
