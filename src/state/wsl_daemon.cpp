/*
 * Guards the daemon's port, stop signal and lifecycle state, which commands and the monitor
 * coroutine share. Each coroutine here does its read or change in a single hold of the inherited
 * lock, so an answer from state() may be outdated by the next call, and transition() checks the
 * table again itself. The event sink has a plain mutex of its own, because emit is no coroutine
 * and cannot co_await that lock.
 */
#include "state/wsl_daemon.hpp"

#include <fmt/format.h>

#include <cctype>

namespace state {

std::string_view daemon_state_name(DaemonState state) {
  switch (state) {
    case DaemonState::Idle: return "Idle";
    case DaemonState::Starting: return "Starting";
    case DaemonState::Running: return "Running";
    case DaemonState::Degraded: return "Degraded";
    case DaemonState::Stopping: return "Stopping";
  }
  return "Idle";
}

std::string daemon_state_wire(DaemonState state) {
  std::string name(daemon_state_name(state));
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

bool daemon_transition_allowed(DaemonState from, DaemonState to) {
  using S = DaemonState;
  switch (from) {
    case S::Idle: return to == S::Starting || to == S::Running || to == S::Degraded;
    case S::Starting: return to == S::Idle || to == S::Running || to == S::Degraded;
    case S::Running: return to == S::Degraded || to == S::Stopping;
    case S::Degraded: return to == S::Idle || to == S::Starting || to == S::Running || to == S::Stopping;
    case S::Stopping: return to == S::Idle || to == S::Degraded;
  }
  return false;
}

boost::asio::awaitable<std::optional<std::uint16_t>> WslDaemon::port() {
  auto held = co_await lock();
  co_return held->port;
}

boost::asio::awaitable<void> WslDaemon::set_port(std::optional<std::uint16_t> port) {
  auto held = co_await lock();
  held->port = port;
}

boost::asio::awaitable<DaemonState> WslDaemon::state() {
  auto held = co_await lock();
  co_return held->state;
}

boost::asio::awaitable<std::optional<std::string>> WslDaemon::transition(DaemonState to) {
  auto held = co_await lock();
  // Staying in place is refused too: Running to Running gives "Invalid daemon state transition:
  // Running -> Running".
  if (!daemon_transition_allowed(held->state, to))
    co_return fmt::format("Invalid daemon state transition: {} -> {}", daemon_state_name(held->state),
                          daemon_state_name(to));
  held->state = to;
  co_return std::nullopt;
}

boost::asio::awaitable<bool> WslDaemon::claim_restart() {
  auto held = co_await lock();
  if (held->state != DaemonState::Running && held->state != DaemonState::Degraded) co_return false;
  // Stored directly, as the table has no step from Running to Starting and transition() would
  // refuse it.
  held->state = DaemonState::Starting;
  co_return true;
}

boost::asio::awaitable<void> WslDaemon::stop_watchdog() {
  std::optional<util::OneshotSender> stop;
  {
    auto held = co_await lock();
    stop = std::move(held->watchdog_stop);
    // A moved-from optional still holds a value, so without the reset a second call would fire an
    // empty sender.
    held->watchdog_stop.reset();
  }
  if (stop) stop->fire();
}

boost::asio::awaitable<void> WslDaemon::replace_watchdog(util::OneshotSender stop) {
  std::optional<util::OneshotSender> previous;
  {
    auto held = co_await lock();
    previous = std::move(held->watchdog_stop);
    held->watchdog_stop = std::move(stop);
  }
  // Fired after the lock is released, so that whatever it wakes can take the lock.
  if (previous) previous->fire();
}

void WslDaemon::set_event_sink(EventSink sink) {
  std::lock_guard lock(sink_mutex_);
  sink_ = std::move(sink);
}

void WslDaemon::emit(const std::string& event, util::Json payload) {
  EventSink sink;
  {
    std::lock_guard lock(sink_mutex_);
    sink = sink_;
  }
  // Called on a copy outside the mutex, so a sink may itself call set_event_sink without deadlock.
  if (sink) sink(event, std::move(payload));
}

}  // namespace state
