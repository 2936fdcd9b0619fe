#pragma once
// The supervised WSL engine: a start that keeps the recorded port when it can
// and tries three ports, the monitor that probes the engine and restarts it,
// and the start-up recovery that adopts an engine an earlier run left.
#include "state/app_state.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace state {

// Waits up to 30 s until the engine itself answers its ping through
// 127.0.0.1:port. That a connection opens proves less: a program that took the
// port between its free check and the relay's bind accepts it too, and so does
// a relay whose engine does not serve yet. An answer that is not the engine's
// ends the wait at once. Nothing when it answers, else the error text.
boost::asio::awaitable<std::optional<std::string>> wait_for_engine_answer(std::uint16_t port);

// Whether the engine answers one ping through 127.0.0.1:port (within 2 s).
boost::asio::awaitable<bool> engine_answers(std::uint16_t port);

// The engine's programs started on the port (platform::start_daemon_on_port),
// then the wait for the engine's own answer there.
boost::asio::awaitable<std::optional<std::string>> start_engine_on_port(std::uint16_t port);

// The recorded port first (when it can be bound again), then free ports, up
// to three attempts; on success the port is recorded and the state file says
// "running" with count 0. The port, or the error text of the last attempt.
boost::asio::awaitable<std::variant<std::uint16_t, std::string>> start_daemon_with_retry(AppState app);

// Starts a monitor, replacing the one running before; it probes every
// monitor period (10 s) once a port is recorded.
boost::asio::awaitable<void> spawn_wsl_daemon_monitor(AppState app);

// The monitor's loop; ends on its stop signal or when it gives up.
boost::asio::awaitable<void> run_wsl_daemon_monitor(AppState app, util::OneshotReceiver stop,
                                                    std::chrono::milliseconds period);

// Adopts the engine the state file records when it still runs, then starts a
// monitor in every case.
boost::asio::awaitable<void> recover_wsl_engine_at_start(AppState app);

}  // namespace state
