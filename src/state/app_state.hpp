#pragma once
// The one application state every command shares. Each member is a shared
// handle to its own lock-guarded value, so work on different members never
// waits on each other; copying an AppState copies the handles (every copy
// sees the same values) and takes no lock.
//
// Where several of the per-connection maps are held at once they are taken in
// the order forward_clients, docker_clients, runtime_contexts,
// client_last_used and released in reverse. No lock is held across an engine
// call or a process wait.
#include "dispatch/app_error.hpp"
#include "dispatch/result.hpp"
#include "state/connection_records.hpp"
#include "state/pending_types.hpp"
#include "state/runtime_context.hpp"
#include "util/async_lock.hpp"
#include "util/oneshot.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace engine {
class Client;
}

namespace state {

template <class T>
using Locked = std::shared_ptr<util::Mutex<T>>;
template <class T>
using RwLocked = std::shared_ptr<util::RwLock<T>>;
template <class V>
using TextMap = std::unordered_map<std::string, V>;

// One entry of a cancellation map: the sender of the task's cancel signal and
// the registration it belongs to.
struct ChannelEntry {
  std::uint64_t registration = 0;
  util::OneshotSender sender;
};
using CancelMap = TextMap<ChannelEntry>;

struct ClusterConfig {
  std::string context_name;
  std::optional<std::string> kubeconfig_path;
};

struct DnsConfig {
  std::string suffix = "k8s.local";
  std::uint16_t port = 5353;
};

enum class DaemonState : std::uint8_t { Idle, Starting, Running, Degraded, Stopping };

using EngineClient = std::shared_ptr<engine::Client>;
using Instant = std::chrono::steady_clock::time_point;

struct AppState {
  Locked<TextMap<std::shared_ptr<TerminalSession>>> terminal_inputs;
  Locked<TextMap<std::string>> terminal_exec_ids;
  // The cancellation registry, one map per ChannelKind in kind order.
  Locked<CancelMap> terminal_channels;
  Locked<CancelMap> stats_channels;
  Locked<CancelMap> logs_channels;
  Locked<CancelMap> events_channels;
  Locked<CancelMap> pull_channels;
  Locked<CancelMap> backup_channels;
  Locked<CancelMap> upgrade_channels;
  Locked<CancelMap> k8s_terminal_channels;
  Locked<CancelMap> k8s_logs_channels;
  Locked<CancelMap> k8s_events_channels;
  Locked<CancelMap> port_forward_channels;
  Locked<std::optional<util::OneshotSender>> scan_cancel;
  Locked<TextMap<std::shared_ptr<SocketForward>>> forward_clients;
  Locked<DockerClient> current_client;
  Locked<std::optional<std::string>> current_container_id;
  Locked<TextMap<EngineClient>> docker_clients;
  Locked<TextMap<RuntimeContext>> runtime_contexts;
  Locked<TextMap<Instant>> client_last_used;
  std::shared_ptr<EventStorage> event_storage;  // locks itself inside
  Locked<TextMap<DigestCacheEntry>> digest_cache;
  Locked<TextMap<TunnelEntry>> tunnels;
  Locked<std::optional<std::filesystem::path>> tunnel_store;
  Locked<TextMap<KubeClient>> kube_clients;
  Locked<TextMap<ClusterConfig>> cluster_configs;
  Locked<TextMap<std::shared_ptr<TerminalSession>>> k8s_terminal_sessions;
  Locked<TextMap<PodTerminalSession>> k8s_terminal_meta;
  Locked<TextMap<std::string>> k8s_terminal_names_a;
  Locked<TextMap<std::string>> k8s_terminal_names_b;
  Locked<TextMap<PortForwardRecord>> k8s_port_forwards;
  RwLocked<TextMap<DnsRecord>> dns_records;
  Locked<DnsConfig> dns_config;
  Locked<std::optional<util::OneshotSender>> dns_stop;
  Locked<std::optional<TaskHandle>> dns_server_task;
  RwLocked<TextMap<DebugSession>> debug_sessions;
  Locked<std::optional<std::uint16_t>> wsl_daemon_port;
  Locked<std::optional<util::OneshotSender>> wsl_watchdog_stop;
  Locked<DaemonState> wsl_daemon_state;
};

// Builds the members in declared order: empty maps, absent optionals, the
// local engine as current connection, a fresh event store, the DNS defaults
// and the daemon state Idle.
AppState make_app_state();

// Another handle on the same members, for a task that outlives its call.
AppState clone_app_state(const AppState& state);

// The container the user works on.
boost::asio::awaitable<void> set_current_container_id_value(const AppState& state, std::string id);
// WithoutContainerId until one was set.
boost::asio::awaitable<dispatch::Result<std::string>> get_current_container_id_value(const AppState& state);

}  // namespace state
