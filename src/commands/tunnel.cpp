/*
 * Opens public addresses for container ports by running one cloudflared process per port, and
 * lists or closes the tunnels that exist. create_tunnels checks the executable and the engine
 * client first, then takes the ports in order: it spawns the process, enters it in the registry
 * shared through app.tunnels, and hands it to a watch that reports later events on the page's
 * channel. The registry key made from container id, host ip and host port ties the commands
 * together. A failing port ends the call without undoing the earlier ones.
 */
#include "commands/tunnel.hpp"

#include "build_settings.hpp"
#include "platform/child_process.hpp"
#include "platform/tools.hpp"
#include "state/client_registry.hpp"
#include "state/tunnel_registry.hpp"
#include "util/runtime.hpp"
#include "util/utf8.hpp"

#include <boost/asio/this_coro.hpp>

#include <fmt/format.h>

#include <system_error>

namespace commands {

namespace {

using boost::asio::awaitable;
using dispatch::AppError;
using dispatch::Result;

void send(const dispatch::ChannelPtr& channel, const state::TunnelEvent& event) {
  if (channel) channel->send(json_codec::to_json(event));
}

}  // namespace

// The test for 127 is a plain prefix test, and what passes is returned as it came. IPv6 comes back
// in brackets because create_tunnels puts ":port" right behind the host in a URL. A LAN address
// gives nullopt, which ends create_tunnels at that port.
std::optional<std::string> normalize_tunnel_host(std::string_view host_ip) {
  if (host_ip.empty() || host_ip == "0.0.0.0") return "localhost";
  if (host_ip == "::" || host_ip == "::1") return "[::1]";
  if (host_ip.starts_with("127.")) return std::string(host_ip);
  return std::nullopt;
}

awaitable<Result<void>> create_tunnels(const state::AppState& app, std::string container_id, std::vector<TunnelPort> ports,
                                       dispatch::ChannelPtr channel, TunnelSettings settings) {
  auto executable = settings.executable ? settings.executable : platform::managed_tool_path("cloudflared");
  std::error_code ec;
  // symlink_status does not follow a link, so a dangling link counts as installed here and shows
  // up later as a spawn failure. With `ec` given, an unreadable path yields "not there" instead of
  // an exception.
  if (!executable || !std::filesystem::exists(std::filesystem::symlink_status(*executable, ec)))
    co_return AppError::other("cloudflared is not installed");
  const std::string program = util::utf8_lossy(executable->string());
  const std::string domain = settings.domain.empty() ? std::string(build_settings::quick_tunnel_domain) : settings.domain;
  // Read once before the loop, so the entries made by one call carry the same client.
  auto current = co_await state::get_current_client(app);
  if (!current) co_return current.error();
  auto ex = co_await boost::asio::this_coro::executor;
  for (const auto& port : ports) {
    auto host = normalize_tunnel_host(port.host_ip);
    if (!host)
      co_return AppError::other(
          fmt::format("Port {}:{} is bound to non-loopback IP, cannot tunnel", port.host_ip, port.host_port));
    auto key = state::tunnel_key(container_id, port.host_ip, port.host_port);
    bool known = false;
    {
      // The guard lives in this inner block alone: the registry must be free again before the
      // spawn and before the second lock below.
      auto maps = co_await app.tunnels->lock();
      known = maps->by_key.contains(key);
    }
    // A port that already has an entry is skipped without an event or an error. The same holds for
    // a port listed twice in one call, as the first round has entered its key by then.
    if (!known) {
      send(channel, state::TunnelStarting{port.host_ip, port.host_port, port.container_port});
      const std::vector<std::string> args{"tunnel", "--url", fmt::format("http://{}:{}", *host, port.host_port)};
      std::shared_ptr<platform::Child> child;
      try {
        child = platform::Child::spawn(ex, program, args);
      } catch (const std::system_error& e) {
        co_return AppError::other(fmt::format("Failed to start cloudflared: {}", e.code().message()));
      }
      // The two halves of the stop signal part here: the sender stays in the registry entry, the
      // receiver goes to the watch.
      auto [stop_sender, stop_receiver] = util::make_oneshot();
      {
        auto maps = co_await app.tunnels->lock();
        // Entered before the watch starts, so the key it is given already has its entry. The url
        // is still empty at this point, and list_tunnels can return it that way.
        maps->by_key.insert_or_assign(key, state::TunnelEntry{
                                               .container_id = container_id,
                                               .host_ip = port.host_ip,
                                               .host_port = port.host_port,
                                               .container_port = port.container_port,
                                               .url = {},
                                               .pid = child->pid(),
                                               .cloudflared_executable = program,
                                               .docker_client = *current,
                                               .watched = true,
                                               .stop_signal = std::move(stop_sender),
                                           });
      }
      // The watch can outlive this coroutine, so it gets its own clone of the state, a share of
      // the child and copies of the port's values.
      state::start_tunnel_watch(state::TunnelWatch{
          .child = child,
          .key = key,
          .host_ip = port.host_ip,
          .host_port = port.host_port,
          .container_port = port.container_port,
          .stop = std::move(stop_receiver),
          .channel = channel,
          .state = state::clone_app_state(app),
          .domain = domain,
          .startup_limit = settings.startup_limit,
      });
    }
  }
  co_return Result<void>();
}

awaitable<std::vector<TunnelInfo>> list_tunnels(const state::AppState& app) {
  std::vector<TunnelInfo> out;
  auto tunnels = co_await app.tunnels->lock();
  out.reserve(tunnels->by_key.size());
  for (const auto& [key, t] : tunnels->by_key) out.push_back({t.container_id, t.container_port, t.host_ip, t.host_port, t.url});
  co_return out;
}

void register_tunnel_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  table.add_task("create_tunnels", params<std::string, std::vector<TunnelPort>, dispatch::ChannelPtr>("containerId", "ports", "channel"),
                 [](state::AppState& app, std::string container_id, std::vector<TunnelPort> ports, dispatch::ChannelPtr channel) {
                   return create_tunnels(app, std::move(container_id), std::move(ports), std::move(channel));
                 });
  table.add_task("close_tunnel", params<std::string, std::string, std::uint16_t>("containerId", "hostIp", "hostPort"),
                 [](state::AppState& app, std::string container_id, std::string host_ip,
                    std::uint16_t host_port) -> awaitable<Result<void>> {
                   co_await state::stop_tunnel(app, state::tunnel_key(container_id, host_ip, host_port));
                   co_return Result<void>();
                 });
  table.add_task("close_container_tunnels", params<std::string>("containerId"),
                 [](state::AppState& app, std::string container_id) -> awaitable<Result<void>> {
                   co_await state::close_container_tunnels_of(app, std::move(container_id));
                   co_return Result<void>();
                 });
  table.add_task("list_tunnels", params<>(),
                 [](state::AppState& app) -> awaitable<Result<std::vector<TunnelInfo>>> {
                   co_return co_await list_tunnels(app);
                 });
}

}  // namespace commands
