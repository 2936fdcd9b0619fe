#pragma once
// The registry of engine and cluster clients. Engine clients are opened once
// per connection key and probed with the engine's ping (at most 2 s) at every
// hand-out; a failed or slow ping drops the cached client and fails that
// hand-out with ForwardError "Connection timed out".
//
// What it holds is in state/clients.hpp, under the registry's one lock; no
// operation here holds it across an engine call or a probe.
#include "dispatch/app_error.hpp"
#include "dispatch/result.hpp"
#include "state/app_state.hpp"
#include "state/connection_records.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <string>
#include <string_view>

namespace engine {
class EngineError;
}

namespace state {

// The key of every per-connection map: "HOST" or "HOST:PATH" for Local, the
// SSH target for Remote, "LABEL:URL" for Tcp, "HOST:wsl2:PORT" for Wsl2.
std::string client_key(const DockerClient& client);

// "http://" and "https://" kept, "tcp://" becomes "http://", anything else
// gets "http://" in front. Nothing is trimmed or checked.
std::string normalize_tcp_url(std::string_view address);

// The health probe's limit.
inline constexpr std::chrono::seconds kHealthProbeLimit{2};
// The engine address of the local connection without a socket path.
inline constexpr std::string_view kLocalDefaultEndpoint = "/var/run/docker.sock";

// The engine address a connection's client is opened on.
std::string engine_endpoint(const DockerClient& client);

// DockerApiError carrying the engine client's error.
dispatch::AppError docker_api_error(const engine::EngineError& error);
// ForwardError with the forwarding layer's ConnectionTimeout ("Connection timed out").
dispatch::AppError connection_timeout_error();

boost::asio::awaitable<dispatch::Result<DockerClient>> get_current_client(const AppState& state);
boost::asio::awaitable<void> set_current_client(const AppState& state, DockerClient client);
// Records the context for the connection's key and makes it current; opens nothing.
boost::asio::awaitable<void> switch_client(const AppState& state, DockerClient client, RuntimeContext context);

// The cached client of the connection after a successful probe, or a new one
// that answered its probe (then cached).
boost::asio::awaitable<dispatch::Result<EngineClient>> connect_client(const AppState& state,
                                                                      const DockerClient& client);
// connect_client for the current connection.
boost::asio::awaitable<dispatch::Result<EngineClient>> get_docker_client(const AppState& state);

// Forgets the connection's client, context and stamp; the current connection stays.
boost::asio::awaitable<void> remove_client(const AppState& state, const DockerClient& client);

// NotFound "Runtime context not found for client {key}" until switch_client recorded one.
boost::asio::awaitable<dispatch::Result<RuntimeContext>> get_runtime_context(const AppState& state);

// ClusterNotFound with the id when the cluster has no client.
boost::asio::awaitable<dispatch::Result<KubeClient>> get_kube_client(const AppState& state, std::string_view cluster_id);

}  // namespace state
