#include "commands/tunnel.hpp"

namespace commands {

using boost::asio::awaitable;

awaitable<std::vector<TunnelInfo>> list_tunnels(const state::AppState& app) {
  std::vector<TunnelInfo> out;
  auto tunnels = co_await app.tunnels->lock();
  out.reserve(tunnels->by_key.size());
  for (const auto& [key, t] : tunnels->by_key) out.push_back({t.container_id, t.container_port, t.host_ip, t.host_port, t.url});
  co_return out;
}

void register_tunnel_commands(dispatch::CommandTable& table) {
  table.add_task("list_tunnels", dispatch::params<>(),
                 [](state::AppState& app) -> awaitable<dispatch::Result<std::vector<TunnelInfo>>> {
                   co_return co_await list_tunnels(app);
                 });
}

}  // namespace commands
