#pragma once
// The reaper of idle SSH forwards: every minute, the forwards of connections
// other than the current one that nobody has used for more than five minutes
// are stopped, and their cached engine clients, contexts and stamps forgotten.
// The decision is made under the registry lock without any I/O; the stops
// run after it is released.
#include "state/app_state.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace state {

inline constexpr std::chrono::seconds kReapPeriod{60};
inline constexpr std::chrono::seconds kIdleLimit{300};

// One pass at the instant `now`; gives the keys whose forwards it removed.
boost::asio::awaitable<std::vector<std::string>> reap_idle_forwards_once(const AppState& state, Instant now,
                                                                         std::chrono::seconds idle_limit = kIdleLimit);

// The background task: a pass at once, then one per period, until the process ends.
boost::asio::awaitable<void> reap_idle_forward_clients(AppState state,
                                                       std::chrono::steady_clock::duration period = kReapPeriod);

}  // namespace state
