#pragma once
// Public tunnels of container ports: `create_tunnels`, `close_tunnel`,
// `close_container_tunnels`, `list_tunnels`.
#include "dispatch/args.hpp"
#include "dispatch/channel.hpp"
#include "dispatch/command_table.hpp"
#include "dispatch/result.hpp"
#include "state/app_state.hpp"
#include "state/tunnel_watcher.hpp"
#include "util/json_codec.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace commands {

struct TunnelPort {
  std::string host_ip;
  std::uint16_t host_port = 0;
  std::uint16_t container_port = 0;
};
TW_JSON_RECORD(TunnelPort, (host_ip, "hostIp"), (host_port, "hostPort"), (container_port, "containerPort"))

struct TunnelInfo {
  std::string container_id;
  std::uint16_t container_port = 0;
  std::string host_ip;
  std::uint16_t host_port = 0;
  std::string url;
};
TW_JSON_RECORD(TunnelInfo, (container_id, "containerId"), (container_port, "containerPort"), (host_ip, "hostIp"),
               (host_port, "hostPort"), (url))

// The host of a port's origin as the tunnel client reaches it on this
// machine: "" and "0.0.0.0" → "localhost", "::" and "::1" → "[::1]", "127.*"
// unchanged; anything else cannot be reached through loopback (none).
std::optional<std::string> normalize_tunnel_host(std::string_view host_ip);

struct TunnelSettings {
  // The managed tunnel client; none: the tools folder's.
  std::optional<std::filesystem::path> executable;
  std::string domain;  // of the public addresses; empty: the build's
  std::chrono::milliseconds startup_limit = state::kTunnelStartupLimit;
};

// One tunnel client per port, in order; resolves once each is started (the
// addresses come later on the channel). Other "cloudflared is not
// installed", "Port {ip}:{port} is bound to non-loopback IP, cannot tunnel"
// or "Failed to start cloudflared: {error}"; tunnels started for earlier
// ports go on.
boost::asio::awaitable<dispatch::Result<void>> create_tunnels(const state::AppState& app, std::string container_id,
                                                              std::vector<TunnelPort> ports, dispatch::ChannelPtr channel,
                                                              TunnelSettings settings = {});

// Every tunnel of the registry, watched and adopted alike, in no set order.
boost::asio::awaitable<std::vector<TunnelInfo>> list_tunnels(const state::AppState& app);

void register_tunnel_commands(dispatch::CommandTable& table);

}  // namespace commands
