#pragma once
// The engine daemon inside the application's WSL distribution: where it
// listens, the stop signal of its monitor and its lifecycle state, under one
// lock that is held only to copy, store or take a value.
#include "state/locked.hpp"
#include "util/json.hpp"
#include "util/oneshot.hpp"

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace state {

enum class DaemonState : std::uint8_t { Idle, Starting, Running, Degraded, Stopping };

// "Idle", "Starting", …: the name log lines and refusals show.
std::string_view daemon_state_name(DaemonState state);
// "idle", "starting", …: the form the status command answers.
std::string daemon_state_wire(DaemonState state);
// Whether the lifecycle may move from `from` to `to` (never to itself).
bool daemon_transition_allowed(DaemonState from, DaemonState to);

struct WslDaemonStatus {
  // The relay's TCP port on 127.0.0.1, once the engine answers there.
  std::optional<std::uint16_t> port;
  // Set while a monitor runs.
  std::optional<util::OneshotSender> watchdog_stop;
  DaemonState state = DaemonState::Idle;
};

class WslDaemon : public util::Mutex<WslDaemonStatus> {
 public:
  boost::asio::awaitable<std::optional<std::uint16_t>> port();
  boost::asio::awaitable<void> set_port(std::optional<std::uint16_t> port);
  boost::asio::awaitable<DaemonState> state();
  // Moves to `to` when the table allows it; otherwise nothing changes and the
  // answer is "Invalid daemon state transition: FROM -> TO".
  boost::asio::awaitable<std::optional<std::string>> transition(DaemonState to);
  // The monitor's claim on a restart: from Running (by way of Degraded) or
  // from Degraded to Starting, in one step under the lock, so that a start
  // that begins meanwhile is refused rather than run beside the restart.
  // False, with nothing changed, while another start or a stop is under way
  // or once the engine was stopped (Starting, Stopping, Idle).
  boost::asio::awaitable<bool> claim_restart();
  // Takes the running monitor's stop signal out and fires it.
  boost::asio::awaitable<void> stop_watchdog();
  // Stores the stop signal of a new monitor, firing the one stored before.
  boost::asio::awaitable<void> replace_watchdog(util::OneshotSender stop);

  // Where the daemon's events ("wsl-daemon-restarted", "wsl-daemon-failed")
  // go: every window, once the application has set it; nowhere before.
  using EventSink = std::function<void(const std::string& event, util::Json payload)>;
  void set_event_sink(EventSink sink);
  void emit(const std::string& event, util::Json payload);

  // How often a monitor probes the engine: 10 s (tests take less).
  std::chrono::milliseconds monitor_period() const { return std::chrono::milliseconds(monitor_period_ms_.load()); }
  void set_monitor_period(std::chrono::milliseconds period) { monitor_period_ms_ = period.count(); }

 private:
  std::atomic<std::int64_t> monitor_period_ms_{10'000};
  std::mutex sink_mutex_;
  EventSink sink_;
};

}  // namespace state
