#pragma once
// The tunnel sweep: closes the public tunnels whose container is gone or no
// longer running, asking each tunnel's own engine. A tunnel whose engine
// cannot be reached, or that answers with another error than "no such
// container", is left for the next pass.
#include "state/app_state.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>

namespace state {

inline constexpr std::chrono::seconds kTunnelSweepPeriod{30};

// One pass over a copy of the registry.
boost::asio::awaitable<void> tunnel_sweep_once(const AppState& state);

// The background task: a pass at once, then one per period, until the process ends.
boost::asio::awaitable<void> tunnel_sweep(AppState state, std::chrono::steady_clock::duration period = kTunnelSweepPeriod);

}  // namespace state
