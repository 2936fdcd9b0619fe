#pragma once
// Whether the engine of the WSL distribution can really be used from here:
// the distribution runs, the engine itself answers its ping through its
// relay's port on 127.0.0.1, `docker info` works inside it (within 2 s) and a
// process named dockerd runs there. A program other than the engine that
// holds the port does not make it reachable: the start reports an engine only
// on the same answer (wait_for_engine_answer), and the monitor and the status
// command judge it by that answer too.
#include "platform/wsl_health.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>

namespace state {

// The checks one after another, each only when the one before allows; the
// first failing reason is given. Never fails.
boost::asio::awaitable<platform::DaemonHealth> ping_wsl_daemon(std::uint16_t port);

}  // namespace state
