#pragma once
// Public tunnels of container ports: `list_tunnels`.
#include "dispatch/command_table.hpp"
#include "state/app_state.hpp"
#include "util/json_codec.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace commands {

struct TunnelInfo {
  std::string container_id;
  std::uint16_t container_port = 0;
  std::string host_ip;
  std::uint16_t host_port = 0;
  std::string url;
};
TW_JSON_RECORD(TunnelInfo, (container_id, "containerId"), (container_port, "containerPort"), (host_ip, "hostIp"),
               (host_port, "hostPort"), (url))

// Every tunnel of the registry, watched and adopted alike, in no set order.
boost::asio::awaitable<std::vector<TunnelInfo>> list_tunnels(const state::AppState& app);

void register_tunnel_commands(dispatch::CommandTable& table);

}  // namespace commands
