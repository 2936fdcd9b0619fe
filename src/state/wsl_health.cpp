#include "state/wsl_health.hpp"

#include "platform/wsl.hpp"
#include "platform/wsl_detect.hpp"
#include "state/wsl_engine.hpp"
#include "util/nothrow_awaitable.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace state {
namespace {

namespace asio = boost::asio;
using platform::DaemonHealth;
using platform::DaemonHealthReason;

constexpr std::chrono::seconds kCheckLimit{2};

// `docker info` inside the distribution; its run goes on to the runner's own
// limit when the probe stops waiting, its result then dropped.
asio::awaitable<bool> docker_info_answers() {
  std::vector<std::string> args{"docker", "info", "--format", "{{.ServerVersion}}"};
  auto text = co_await platform::wsl_exec(std::move(args));
  co_return text && !text->empty();
}

}  // namespace

asio::awaitable<DaemonHealth> ping_wsl_daemon(std::uint16_t port) {
  DaemonHealth health;
  bool running = co_await platform::distro_running();
  if (!running) {
    health.reason = DaemonHealthReason::VmStopped;
    co_return health;
  }
  // The engine's own answer within 2 s, not a bare connection: whatever else
  // took the port accepts connections too.
  health.port_reachable = co_await engine_answers(port);

  // The info run is a task of its own, so that the probe can stop waiting for
  // it at the limit while the run ends at its own.
  auto executor = co_await asio::this_coro::executor;
  auto done = std::make_shared<asio::steady_timer>(executor, asio::steady_timer::time_point::max());
  auto answer = std::make_shared<std::optional<bool>>();
  auto info_task = [](std::shared_ptr<asio::steady_timer> done,
                      std::shared_ptr<std::optional<bool>> answer) -> asio::awaitable<void> {
    *answer = co_await docker_info_answers();
    done->cancel();
  };
  asio::co_spawn(executor, info_task(done, answer), asio::detached);
  asio::steady_timer limit(executor, kCheckLimit);
  if (!answer->has_value()) {
    using namespace asio::experimental::awaitable_operators;
    auto wait_done = done->async_wait(util::nothrow_awaitable);
    auto wait_limit = limit.async_wait(util::nothrow_awaitable);
    co_await (std::move(wait_done) || std::move(wait_limit));
  }
  if (!answer->has_value()) {
    health.reason = DaemonHealthReason::Timeout;
    co_return health;
  }
  health.docker_info_ok = **answer;

  std::vector<std::string> pgrep{"pgrep", "-x", "dockerd"};
  health.dockerd_running = (co_await platform::wsl_exec(std::move(pgrep))).has_value();
  health.healthy = health.port_reachable && health.docker_info_ok && health.dockerd_running;
  if (!health.healthy)
    health.reason = !health.port_reachable   ? DaemonHealthReason::PingFailed
                    : !health.docker_info_ok ? DaemonHealthReason::DockerInfoFailed
                                             : DaemonHealthReason::ProcessMissing;
  co_return health;
}

}  // namespace state
