/*
 * Serves the stored event history of one connection at a time. Every command goes through
 * open_store, which readies the shared store and yields the folder and host key that select the
 * connection's data. Statistics and clearing are then asked of the store object, while loading and
 * exporting read the history files on a blocking worker. Export builds on the same query as
 * loading, so both select events alike.
 */
#include "commands/event_storage.hpp"

#include "services/event_files.hpp"
#include "services/event_storage.hpp"
#include "state/client_registry.hpp"
#include "util/runtime.hpp"

namespace commands {

namespace {

using boost::asio::awaitable;
using dispatch::AppError;
using dispatch::Result;

// Held by value, so a command keeps working on the same folder and host even if the user switches
// connection while it runs.
struct Opened {
  std::filesystem::path folder;
  std::string host_key;
};

// The preamble of every history command: the store's folder and the host
// key of the connection in use.
awaitable<Result<Opened>> open_store(const state::AppState& state) {
  auto dir = services::events_dir();
  if (!dir) co_return std::move(dir.error());
  // Must come before base_dir, which is empty for a store without a folder; that case ends in the
  // error below.
  auto opened = co_await state.event_storage->initialize(dir.value());
  if (!opened) co_return std::move(opened.error());
  auto current = co_await state::get_current_client(state);
  if (!current) co_return std::move(current.error());
  auto base = state.event_storage->base_dir();
  if (!base) co_return AppError::other("Event storage not initialized");
  Opened out{std::move(*base), state::client_key(current.value())};
  co_return out;
}

}  // namespace

awaitable<Result<services::EventPage>> query_events(const state::AppState& state, services::LoadEventsOptions options) {
  auto opened = co_await open_store(state);
  if (!opened) co_return std::move(opened.error());
  // File work runs off the coroutine's thread. Capturing by reference relies on this coroutine
  // staying suspended, with its locals alive, until the work is done.
  co_return co_await runtime::run_blocking([&opened, &options] {
    return services::query_history(opened->folder, opened->host_key, options);
  });
}

awaitable<Result<void>> export_events(const state::AppState& state, std::string path, std::string format,
                                      services::LoadEventsOptions options) {
  // An unknown format returns here, before the store is opened or any history is read.
  auto chosen = services::parse_export_format(format);
  if (!chosen) co_return std::move(chosen.error());
  auto page = co_await query_events(state, std::move(options));
  if (!page) co_return std::move(page.error());
  co_return co_await runtime::run_blocking([&] {
    // Only the page's events are written, so whatever limits the options put on the page also
    // limit the export.
    return services::write_export(std::filesystem::path(path), chosen.value(), page->events);
  });
}

void register_event_storage_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  using services::LoadEventsOptions;

  table.add_task("get_event_storage_stats", params<>(),
                 [](state::AppState& app) -> awaitable<Result<services::EventStorageStats>> {
                   auto opened = co_await open_store(app);
                   if (!opened) co_return std::move(opened.error());
                   co_return co_await app.event_storage->stats(opened->host_key);
                 });
  table.add_task("clear_event_storage", params<>(), [](state::AppState& app) -> awaitable<Result<void>> {
    auto opened = co_await open_store(app);
    if (!opened) co_return std::move(opened.error());
    // Passes just the current connection's key, so the request names no other host's history.
    co_return co_await app.event_storage->clear(opened->host_key);
  });
  table.add_task("load_historical_events", params<LoadEventsOptions>("options"),
                 [](state::AppState& app, LoadEventsOptions options) -> awaitable<Result<services::EventPage>> {
                   co_return co_await query_events(app, std::move(options));
                 });
  table.add_task("export_events", params<std::string, std::string, LoadEventsOptions>("path", "format", "options"),
                 [](state::AppState& app, std::string path, std::string format,
                    LoadEventsOptions options) -> awaitable<Result<void>> {
                   co_return co_await export_events(app, std::move(path), std::move(format), std::move(options));
                 });
}

}  // namespace commands
