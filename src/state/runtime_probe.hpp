#pragma once
// Which kind of engine sits behind an endpoint: the rules that decide it and
// the probes that ask an endpoint. The connection commands record what they
// find as the connection's RuntimeContext in the client registry.
#include "engine/models/system.hpp"
#include "state/runtime_context.hpp"
#include "util/json_codec.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Client;
}

namespace state {

// How a probed endpoint was reached.
enum class ProbeTransport { socket, tcp };
TW_JSON_ENUM(ProbeTransport, (socket), (tcp))

struct RuntimeProbeResult {
  bool reachable = false;
  ProbeTransport transport = ProbeTransport::socket;
  // The endpoint that answered, or the first one tried when none did.
  std::string resolved_endpoint;
  RuntimeContext context;
};
TW_JSON_RECORD(RuntimeProbeResult, (reachable), (transport), (resolved_endpoint, "resolvedEndpoint"), (context))

// Reason codes of a context without compose.
inline constexpr std::string_view kReasonPodman = "podman_runtime";
inline constexpr std::string_view kReasonCompatible = "runtime_compatible";
inline constexpr std::string_view kReasonUnknown = "runtime_unknown";
inline constexpr std::string_view kReasonUnreachable = "endpoint_unreachable";

// The engine's own version record decides first ("podman" before "docker" in
// its texts, then a component named "engine" with full version fields); the
// endpoint text decides otherwise. The preference is echoed, never consulted.
RuntimeContext classify_runtime(RuntimePreference preference, std::string_view endpoint, bool reachable,
                                const std::optional<engine::VersionInfo>& version);

// From the endpoint text alone: "podman.sock" or "/podman/" is podman,
// "docker.sock" or "/docker/" docker, else compatible when it answered.
DetectedRuntimeKind detect_runtime_from_path(std::string_view endpoint, bool reachable);

// "{dir}/podman/podman.sock" for the XDG runtime directory without trailing "/".
std::optional<std::string> user_podman_socket(const std::optional<std::string>& xdg_runtime_dir);

// The socket paths to try, in order: the explicit path alone, or the default
// locations of the preference. Never empty.
std::vector<std::string> default_socket_candidates(RuntimePreference preference,
                                                   const std::optional<std::string>& explicit_path,
                                                   const std::optional<std::string>& xdg_runtime_dir);

// The limit of each probe request (ping, then version).
inline constexpr std::chrono::seconds kProbeRequestLimit{3};

struct EngineProbe {
  bool reachable = false;
  std::optional<engine::VersionInfo> version;
};
// GET /_ping, then GET /version, each within 3 s; never throws.
boost::asio::awaitable<EngineProbe> probe_engine(std::shared_ptr<engine::Client> client);

// Both probes fold every failure into the result and never fail.
boost::asio::awaitable<RuntimeProbeResult> probe_tcp_endpoint(std::string address, RuntimePreference preference);
boost::asio::awaitable<RuntimeProbeResult> probe_socket_endpoint(std::string path, RuntimePreference preference);

}  // namespace state
