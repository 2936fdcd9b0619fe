#pragma once
// Values that other subsystems keep in the state and define themselves
// (terminal sessions, Kubernetes clients and sessions, port
// forwards, DNS records, debug sessions, the event store). Each stands empty
// here until its owner fills it in; only where it is kept, under which lock
// and key, is fixed by the state.
#include "services/event_storage.hpp"

namespace state {

// A container or pod terminal session, shared by handle.
struct TerminalSession {};
// A pod terminal session record.
struct PodTerminalSession {};
// A Kubernetes port forward.
struct PortForwardRecord {};
// The DNS record of a forwarded service.
struct DnsRecord {};
// The handle of the DNS responder task.
struct TaskHandle {};
// A Kubernetes debug session.
struct DebugSession {};
// The engine-event store with its own internal locks.
using EventStorage = services::EventStorage;

}  // namespace state
