#include "commands/events.hpp"

#include "engine/api/system.hpp"
#include "engine/client.hpp"
#include "engine/error.hpp"
#include "services/event_files.hpp"
#include "state/client_registry.hpp"
#include "state/close_channel.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <limits>
#include <mutex>

namespace commands {

namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using asio::awaitable;
using dispatch::AppError;
using dispatch::Result;
using services::EventMessage;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kEventsLog = "tarnowick_lib::commands::events";

std::mutex hook_mutex;
ContainerStoppedHook container_stopped_hook;

ContainerStoppedHook current_hook() {
  std::lock_guard lock(hook_mutex);
  return container_stopped_hook;
}

// What the stream's reader and the heartbeat hand to the monitor loop, in
// one queue, so that no item is ever lost to a wait that lost a race.
struct StreamFault {};  // an item the event model cannot read: dropped
struct StreamEnd {};
struct Tick {};  // the heartbeat's wait is over
// Boxed: `a || b` would flatten a variant result into its own alternatives.
struct StreamItem {
  std::variant<EventMessage, StreamFault, StreamEnd, Tick> value;
};
using ItemQueue = asio::experimental::channel<void(boost::system::error_code, StreamItem)>;

// One open event stream. Its reader and ticker run on the monitor's strand
// and end when the connection is released.
struct Connection {
  explicit Connection(const asio::any_io_executor& ex) : items(ex, 64), ticker(ex) {}
  ItemQueue items;
  asio::steady_timer ticker;
  asio::cancellation_signal stop_reading;
  Clock::time_point last_activity = Clock::now();
  Clock::time_point last_tick = Clock::time_point::min();
  bool released = false;

  void release() {
    released = true;
    stop_reading.emit(asio::cancellation_type::terminal);
    ticker.cancel();
    items.close();
  }
};

awaitable<void> read_stream(std::shared_ptr<Connection> c, engine::JsonLines lines) {
  try {
    while (!c->released) {
      std::optional<engine::Json> doc;
      try {
        doc = co_await lines.next();
      } catch (const engine::EngineError&) {
        // A broken transport or a line that is not JSON: the stream cannot go on.
        break;
      }
      if (!doc) break;
      StreamItem item{StreamFault{}};
      try {
        item.value = json_codec::from_json<EventMessage>(*doc);
      } catch (const util::JsonError&) {
      }
      co_await c->items.async_send(boost::system::error_code{}, std::move(item), asio::use_awaitable);
    }
    lines.close();
    StreamItem end{StreamEnd{}};  // named: GCC 12 destroys temporaries of a co_await expression twice
    co_await c->items.async_send(boost::system::error_code{}, std::move(end), asio::use_awaitable);
  } catch (...) {
    // The connection was released.
  }
}

// Sends Tick once the stream has been silent for a whole period, then at
// most once a period while the silence lasts.
awaitable<void> run_ticker(std::shared_ptr<Connection> c, std::chrono::milliseconds period) {
  try {
    while (!c->released) {
      c->ticker.expires_at(std::max(c->last_activity, c->last_tick) + period);
      co_await c->ticker.async_wait(asio::use_awaitable);
      if (Clock::now() - c->last_activity < period) continue;
      StreamItem tick{Tick{}};
      co_await c->items.async_send(boost::system::error_code{}, std::move(tick), asio::use_awaitable);
      c->last_tick = Clock::now();
    }
  } catch (...) {
    // Released.
  }
}

struct Monitor {
  dispatch::ChannelPtr channel;
  std::optional<EventFilterOptions> filter;
  state::AppState state;
  util::OneshotReceiver cancel;
  std::shared_ptr<services::EventStorage> storage;
  std::string host_key;
  MonitorTimings timings;
  std::uint32_t attempts = 0;

  // False when the page has gone; the callers decide whether that ends the monitor.
  bool send(EventStreamMessage message) { return channel->send(json_codec::to_json(message)); }
  bool send_status(ConnectionStatus status) { return send(EventStreamMessage(std::move(status))); }
};

// True when the delay passed, false when the cancel signal came first.
awaitable<bool> wait_backoff(std::chrono::milliseconds delay, util::OneshotReceiver& cancel) {
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  auto woke = co_await (timer.async_wait(asio::use_awaitable) || cancel.wait());
  co_return woke.index() == 0;
}

awaitable<bool> back_off(Monitor& m) {
  auto delay = backoff_delay(m.attempts, m.timings.backoff_unit);
  if (m.attempts < std::numeric_limits<std::uint32_t>::max()) ++m.attempts;
  co_return co_await wait_backoff(delay, m.cancel);
}

// False when the event could not reach the page.
awaitable<bool> handle_event(Monitor& m, EventMessage event) {
  auto stored = co_await m.storage->append_event(m.host_key, event);
  if (!stored) logging::error(kEventsLog, "Failed to persist docker event: {}", stored.error().display());
  if (auto id = stopped_container_id(event)) {
    if (auto hook = current_hook()) {
      try {
        co_await hook(m.state, std::move(*id));
      } catch (...) {
        // The tunnel rule's outcome does not concern the monitor.
      }
    }
  }
  co_return m.send(EventStreamMessage(std::move(event)));
}

enum class Next { reconnect, stop };

// Writes the host's pending lines; `when` names the occasion in the error record.
awaitable<void> flush_pending(Monitor& m, std::string_view when) {
  auto flushed = co_await m.storage->flush_host(m.host_key);
  if (!flushed) logging::error(kEventsLog, "Failed to flush event storage on {}: {}", when, flushed.error().display());
}

// Steps 4 to 7 of one connection: until the stream ends, the heartbeat
// fails or the monitor is cancelled.
awaitable<Next> follow(Monitor& m, const state::EngineClient& client, engine::JsonLines lines) {
  auto ex = co_await asio::this_coro::executor;
  auto c = std::make_shared<Connection>(ex);
  asio::co_spawn(ex, read_stream(c, std::move(lines)), asio::bind_cancellation_slot(c->stop_reading.slot(), asio::detached));
  asio::co_spawn(ex, run_ticker(c, m.timings.heartbeat), asio::detached);

  while (true) {
    auto woke = co_await (c->items.async_receive(asio::use_awaitable) || m.cancel.turn_wait());
    if (woke.index() == 1) {
      c->release();
      co_await flush_pending(m, "shutdown");
      m.send_status(StatusDisconnected{});
      logging::info(kEventsLog, "Docker events monitoring stopped");
      co_return Next::stop;
    }
    auto item = std::move(std::get<0>(woke).value);
    if (auto* event = std::get_if<EventMessage>(&item)) {
      c->last_activity = Clock::now();
      if (!co_await handle_event(m, std::move(*event))) {
        // The page has gone: keep what it had received (whatever the flush gives), then end.
        c->release();
        co_await m.storage->flush_host(m.host_key);
        co_return Next::stop;
      }
    } else if (std::holds_alternative<StreamFault>(item)) {
      c->last_activity = Clock::now();
    } else if (std::holds_alternative<StreamEnd>(item)) {
      c->release();
      m.send_status(StatusDisconnected{});
      co_await flush_pending(m, "close");
      co_return (co_await back_off(m)) ? Next::reconnect : Next::stop;
    } else {  // Tick
      if (Clock::now() - c->last_activity < m.timings.heartbeat) continue;
      bool alive = true;
      try {
        co_await client->ping(m.timings.ping_limit);
      } catch (...) {
        alive = false;
      }
      if (alive) continue;
      logging::error(kEventsLog, "Heartbeat ping failed, connection may be dead");
      m.send_status(StatusError{"Connection lost (heartbeat failed)"});
      c->release();
      co_return (co_await back_off(m)) ? Next::reconnect : Next::stop;
    }
  }
}

awaitable<void> run_events_monitor(Monitor m) {
  try {
    while (true) {
      if (!m.send_status(m.attempts == 0 ? ConnectionStatus(StatusConnecting{}) : ConnectionStatus(StatusReconnecting{})))
        co_return;  // the page has gone
      auto client = co_await state::get_docker_client(m.state);
      if (!client) {
        m.send_status(StatusError{client.error().display()});
        if (!co_await back_off(m)) co_return;
        continue;
      }
      std::optional<engine::JsonLines> lines;
      std::optional<std::string> refused;
      try {
        lines.emplace(co_await engine::api::events(*client.value(), build_events_query(m.filter)));
      } catch (const engine::EngineError& e) {
        refused = state::docker_api_error(e).display();
      }
      if (refused) {
        // The engine answered the ping but refused the stream.
        m.send_status(StatusError{std::move(*refused)});
        if (!co_await back_off(m)) co_return;
        continue;
      }
      if (!m.send_status(StatusConnected{})) co_return;  // the page has gone
      if (co_await follow(m, client.value(), std::move(*lines)) == Next::stop) co_return;
    }
  } catch (const std::exception& e) {
    logging::error(kEventsLog, "Docker events monitor failed: {}", e.what());
  }
}

}  // namespace

std::chrono::milliseconds backoff_delay(std::uint32_t attempts, std::chrono::milliseconds unit) {
  const std::uint32_t exponent = std::min<std::uint32_t>(attempts, 5);
  return unit * std::min<std::int64_t>(30, std::int64_t{1} << exponent);
}

engine::Query build_events_query(const std::optional<EventFilterOptions>& filter) {
  engine::Query query;
  if (filter && filter->since) query.emplace_back("since", std::to_string(*filter->since));
  return query;
}

std::optional<std::string> stopped_container_id(const EventMessage& event) {
  if (event.Type != services::EventType::container || !event.Action) return std::nullopt;
  const std::string& a = *event.Action;
  // "kill" is left out: a signal such as HUP leaves the container running,
  // and every kill that ends it is followed by "die".
  if (a != "die" && a != "destroy" && a != "stop") return std::nullopt;
  if (!event.Actor || !event.Actor->ID) return std::nullopt;
  return *event.Actor->ID;
}

void set_container_stopped_hook(ContainerStoppedHook hook) {
  std::lock_guard lock(hook_mutex);
  container_stopped_hook = std::move(hook);
}

awaitable<Result<void>> start_events_monitor(const state::AppState& state, dispatch::ChannelPtr channel,
                                             std::optional<EventFilterOptions> filter, MonitorTimings timings) {
  auto current = co_await state::get_current_client(state);
  if (!current) co_return std::move(current.error());
  std::string host_key = state::client_key(current.value());
  auto storage = state.event_storage;
  auto dir = services::events_dir();
  if (!dir) co_return std::move(dir.error());
  auto opened = co_await storage->initialize(dir.value());
  if (!opened) co_return std::move(opened.error());
  storage->start_flush_task();

  auto [tx, rx] = util::make_oneshot();
  co_await state::register_channel(state, state::ChannelKind::Events, std::string(state::kEventsMonitorId),
                                   std::move(tx));
  Monitor monitor{std::move(channel), std::move(filter), state::clone_app_state(state), std::move(rx),
                  std::move(storage), std::move(host_key), timings};
  asio::co_spawn(asio::make_strand(runtime::io()), run_events_monitor(std::move(monitor)), asio::detached);
  co_return Result<void>{};
}

void register_event_commands(dispatch::CommandTable& table) {
  using dispatch::ChannelPtr;
  using dispatch::params;
  table.add_task("monitor_events_filtered", params<ChannelPtr, std::optional<EventFilterOptions>>("channel", "filter"),
                 [](state::AppState& app, ChannelPtr channel,
                    std::optional<EventFilterOptions> filter) -> awaitable<Result<void>> {
                   co_return co_await start_events_monitor(app, std::move(channel), std::move(filter));
                 });
  table.add_task("monitor_events", params<ChannelPtr>("channel"),
                 [](state::AppState& app, ChannelPtr channel) -> awaitable<Result<void>> {
                   co_return co_await start_events_monitor(app, std::move(channel), std::nullopt);
                 });
  table.add_task("stop_events", params<>(), [](state::AppState& app) -> awaitable<Result<void>> {
    co_return co_await state::close_channel(app, state::ChannelKind::Events, state::kEventsMonitorId);
  });
}

}  // namespace commands
