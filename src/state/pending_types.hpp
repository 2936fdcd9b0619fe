#pragma once
// Values that other subsystems keep in members of AppState and define
// themselves (terminal sessions, SSH forwards, tunnels, Kubernetes clients and
// sessions, port forwards, DNS records, debug sessions, the event store). Each
// stands empty here until its owner fills it in; only the member, its lock,
// key and initial value are fixed by AppState.
#include "services/event_storage.hpp"
#include "state/connection_records.hpp"
#include "util/oneshot.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace state {

// A container or pod terminal session, shared by handle (subsystems 5, 16).
struct TerminalSession {};
// A running SSH socket forward (subsystem 10).
struct SocketForward {};
// One public tunnel, kept under "{containerId}:{hostIp}:{hostPort}".
struct TunnelEntry {
  std::string container_id;
  std::string host_ip;  // as the page gave it: "" and "0.0.0.0" are two tunnels
  std::uint16_t host_port = 0;
  std::uint16_t container_port = 0;
  std::string url;  // empty until the tunnel client has reported it
  std::optional<std::uint32_t> pid;
  std::string cloudflared_executable;
  DockerClient docker_client;
  // Started by this run (a watcher owns the process), not taken over at start-up.
  bool watched = false;
  std::optional<util::OneshotSender> stop_signal;
};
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
