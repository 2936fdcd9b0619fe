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

// The tunnel rule of the engine events: a container's stop, death or removal
// closes its tunnels, unless its own engine says it is running (the event was
// an old one, replayed from the time the stream was asked to start at). When
// the engine cannot tell, the event is taken at its word.
boost::asio::awaitable<void> close_tunnels_after_stop_event(const AppState& state, std::string container_id);

// The background task: a pass at once, then one per period, until the process ends.
boost::asio::awaitable<void> tunnel_sweep(AppState state, std::chrono::steady_clock::duration period = kTunnelSweepPeriod);

}  // namespace state
