#pragma once
// Values that other subsystems keep in the state and define themselves
// (Kubernetes clients and sessions, debug sessions, the event store). Each stands empty
// here until its owner fills it in; only where it is kept, under which lock
// and key, is fixed by the state.
#include "services/event_storage.hpp"
#include "state/debug_session.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>

namespace state {

// What a pod terminal keeps beside its input: the sender of its terminal
// sizes. `resize` sends one size (columns, rows) on the session's exec
// connection and throws an exception whose what() is the failure's text once
// that connection has ended.
struct PodTerminalSession {
  std::function<boost::asio::awaitable<void>(std::uint16_t, std::uint16_t)> resize;
};
// A Kubernetes debug session.
using DebugSession = K8sDebugSession;
// The engine-event store with its own internal locks.
using EventStorage = services::EventStorage;

}  // namespace state
