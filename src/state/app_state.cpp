#include "state/app_state.hpp"

#include "dispatch/app_error.hpp"

namespace state {

namespace {

template <class T, class... Args>
Locked<T> locked(Args&&... args) {
  return std::make_shared<util::Mutex<T>>(std::forward<Args>(args)...);
}
template <class T>
RwLocked<T> rw_locked() {
  return std::make_shared<util::RwLock<T>>();
}

}  // namespace

AppState make_app_state() {
  // Designated initialisers keep the construction in declared member order.
  return AppState{
      .terminal_inputs = locked<TextMap<std::shared_ptr<TerminalSession>>>(),
      .terminal_exec_ids = locked<TextMap<std::string>>(),
      .terminal_channels = locked<CancelMap>(),
      .stats_channels = locked<CancelMap>(),
      .logs_channels = locked<CancelMap>(),
      .events_channels = locked<CancelMap>(),
      .pull_channels = locked<CancelMap>(),
      .backup_channels = locked<CancelMap>(),
      .upgrade_channels = locked<CancelMap>(),
      .k8s_terminal_channels = locked<CancelMap>(),
      .k8s_logs_channels = locked<CancelMap>(),
      .k8s_events_channels = locked<CancelMap>(),
      .port_forward_channels = locked<CancelMap>(),
      .scan_cancel = locked<std::optional<util::OneshotSender>>(),
      .forward_clients = locked<TextMap<std::shared_ptr<SocketForward>>>(),
      .current_client = locked<DockerClient>(default_docker_client()),
      .current_container_id = locked<std::optional<std::string>>(),
      .docker_clients = locked<TextMap<EngineClient>>(),
      .runtime_contexts = locked<TextMap<RuntimeContext>>(),
      .client_last_used = locked<TextMap<Instant>>(),
      .event_storage = std::make_shared<EventStorage>(),
      .digest_cache = locked<TextMap<DigestCacheEntry>>(),
      .tunnels = locked<TextMap<TunnelEntry>>(),
      .tunnel_store = locked<std::optional<std::filesystem::path>>(),
      .kube_clients = locked<TextMap<KubeClient>>(),
      .cluster_configs = locked<TextMap<ClusterConfig>>(),
      .k8s_terminal_sessions = locked<TextMap<std::shared_ptr<TerminalSession>>>(),
      .k8s_terminal_meta = locked<TextMap<PodTerminalSession>>(),
      .k8s_terminal_names_a = locked<TextMap<std::string>>(),
      .k8s_terminal_names_b = locked<TextMap<std::string>>(),
      .k8s_port_forwards = locked<TextMap<PortForwardRecord>>(),
      .dns_records = rw_locked<TextMap<DnsRecord>>(),
      .dns_config = locked<DnsConfig>(),
      .dns_stop = locked<std::optional<util::OneshotSender>>(),
      .dns_server_task = locked<std::optional<TaskHandle>>(),
      .debug_sessions = rw_locked<TextMap<DebugSession>>(),
      .wsl_daemon_port = locked<std::optional<std::uint16_t>>(),
      .wsl_watchdog_stop = locked<std::optional<util::OneshotSender>>(),
      .wsl_daemon_state = locked<DaemonState>(DaemonState::Idle),
  };
}

AppState clone_app_state(const AppState& state) { return state; }

boost::asio::awaitable<void> set_current_container_id_value(const AppState& state, std::string id) {
  auto guard = co_await state.current_container_id->lock();
  *guard = std::move(id);
}

boost::asio::awaitable<dispatch::Result<std::string>> get_current_container_id_value(const AppState& state) {
  auto guard = co_await state.current_container_id->lock();
  if (!*guard) co_return dispatch::AppError::without_container_id();
  co_return **guard;
}

}  // namespace state
