#pragma once
// Values that other subsystems keep in members of AppState and define
// themselves (terminal sessions, SSH forwards, tunnels, Kubernetes clients and
// sessions, port forwards, DNS records, debug sessions, the event store). Each
// stands empty here until its owner fills it in; only the member, its lock,
// key and initial value are fixed by AppState.
#include "services/event_storage.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace state {

// A container or pod terminal session, shared by handle (subsystems 5, 16).
struct TerminalSession {};
// A running SSH socket forward (subsystem 10).
struct SocketForward {};
// One public tunnel, with the flag that tells tunnels started in this run
// from tunnels taken over at start-up.
struct TunnelEntry {};
// The Kubernetes API client of a connected cluster; copies share its connections.
struct KubeClient {};
// A pod terminal session record (subsystem 16).
struct PodTerminalSession {};
// A Kubernetes port forward (subsystem 15).
struct PortForwardRecord {};
// The DNS record of a forwarded service (subsystem 15).
struct DnsRecord {};
// The handle of the DNS responder task (subsystem 15).
struct TaskHandle {};
// A Kubernetes debug session (subsystem 16).
struct DebugSession {};
// A remote digest looked up for an image upgrade check, with the answer it
// gave and when (monotonic clock) it was fetched.
struct DigestCacheEntry {
  std::string digest;
  bool upgradable = false;
  std::chrono::steady_clock::time_point fetched_at;
};
// The engine-event store with its own internal locks.
using EventStorage = services::EventStorage;

}  // namespace state
