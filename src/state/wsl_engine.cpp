#include "state/wsl_engine.hpp"

#include "engine/client.hpp"
#include "engine/error.hpp"
#include "platform/local_ports.hpp"
#include "platform/wsl.hpp"
#include "platform/wsl_engine.hpp"
#include "platform/wsl_state_file.hpp"
#include "state/wsl_health.hpp"
#include "util/log.hpp"
#include "util/nothrow_awaitable.hpp"
#include "util/runtime.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

namespace state {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using platform::kWslLogTarget;

constexpr int kStartAttempts = 3;
constexpr std::uint32_t kMaxRestarts = 3;

asio::awaitable<void> pause(std::chrono::milliseconds how_long) {
  asio::steady_timer timer(co_await asio::this_coro::executor, how_long);
  co_await timer.async_wait(asio::use_awaitable);
}

// 1 s before the first restart, then 2 s, then 4 s.
std::chrono::seconds restart_pause(std::uint32_t restart_count) {
  constexpr std::chrono::seconds table[] = {1s, 1s, 2s};
  return restart_count < 3 ? table[restart_count] : 4s;
}

std::string optional_reason(const std::optional<platform::DaemonHealthReason>& reason) {
  if (!reason) return "None";
  return "Some(" + std::string(platform::reason_name(*reason)) + ")";
}

// The port of one start attempt: the recorded one on the first attempt when
// it can be bound again, else a free one; or the error text of the search.
std::variant<std::uint16_t, std::string> choose_port(int attempt, const std::optional<platform::WslStateFile>& record,
                                                     bool recorded_answers) {
  if (attempt == 1 && record && record->port != 0) {
    if (platform::loopback_port_free(record->port)) {
      logging::info(kWslLogTarget, "Reusing persisted port {}", record->port);
      return record->port;
    }
    if (recorded_answers)
      logging::info(kWslLogTarget, "Persisted port {} still has a listener, falling through to random", record->port);
  }
  return platform::find_free_port();
}

constexpr std::chrono::seconds kEngineAnswerLimit{30};
constexpr std::chrono::seconds kPingLimit{2};

// One ping of the engine through the port: nothing when the engine answered,
// else why not and whether waiting can change it. A starting engine or relay
// does not answer yet; an answer that is no engine's ping (another status, no
// HTTP, no API-Version header, which every engine sends) comes from another
// program, and that stays so.
struct PingOutcome {
  std::optional<std::string> failure;
  bool final = false;
};

asio::awaitable<PingOutcome> ping_engine(engine::Client& client) {
  PingOutcome outcome;
  try {
    std::optional<std::chrono::milliseconds> limit = kPingLimit;
    auto info = co_await client.ping(limit);
    if (info.api_version.empty()) outcome = {"the answer to /_ping has no API-Version header", true};
  } catch (const engine::EngineError& e) {
    bool other_program = e.kind() == engine::ErrorKind::status || e.kind() == engine::ErrorKind::protocol;
    outcome = {e.what(), other_program};
  }
  co_return outcome;
}

// A client of the engine behind the relay's port.
std::shared_ptr<engine::Client> relay_client(std::uint16_t port) {
  return engine::Client::open(fmt::format("tcp://127.0.0.1:{}", port));
}

}  // namespace

asio::awaitable<bool> engine_answers(std::uint16_t port) {
  auto client = relay_client(port);
  auto outcome = co_await ping_engine(*client);
  co_return !outcome.failure;
}

asio::awaitable<std::optional<std::string>> wait_for_engine_answer(std::uint16_t port) {
  auto client = relay_client(port);
  auto until = std::chrono::steady_clock::now() + kEngineAnswerLimit;
  std::string last;
  while (true) {
    auto outcome = co_await ping_engine(*client);
    if (!outcome.failure) co_return std::nullopt;
    if (outcome.final) co_return fmt::format("Port {} answers, but not as the Docker engine: {}", port, *outcome.failure);
    last = *outcome.failure;
    if (std::chrono::steady_clock::now() + 1s >= until) break;
    co_await pause(1s);
  }
  co_return fmt::format("Docker engine not answering on port {} after {}s: {}", port, kEngineAnswerLimit.count(), last);
}

asio::awaitable<std::optional<std::string>> start_engine_on_port(std::uint16_t port) {
  auto failure = co_await platform::start_daemon_on_port(port);
  if (failure) co_return failure;
  co_return co_await wait_for_engine_answer(port);
}

asio::awaitable<std::variant<std::uint16_t, std::string>> start_daemon_with_retry(AppState app) {
  auto record = platform::read_daemon_state_file();
  for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
    bool recorded_answers = false;
    if (attempt == 1 && record && record->port != 0 && !platform::loopback_port_free(record->port))
      recorded_answers = co_await platform::loopback_port_answers(record->port, 1s);
    auto chosen = choose_port(attempt, record, recorded_answers);
    if (auto* error = std::get_if<std::string>(&chosen)) co_return *error;
    std::uint16_t port = std::get<std::uint16_t>(chosen);
    auto failure = co_await start_engine_on_port(port);
    if (!failure) {
      co_await app.wsl_daemon->set_port(port);
      platform::write_daemon_state_file(port, "running", 0);
      co_return port;
    }
    if (attempt == kStartAttempts) co_return *failure;
    logging::warn(kWslLogTarget, "Daemon start failed on port {} (attempt {}/{}), retrying with new port: {}", port,
                  attempt, kStartAttempts, *failure);
  }
  co_return std::string("unreachable");
}

asio::awaitable<void> spawn_wsl_daemon_monitor(AppState app) {
  auto period = app.wsl_daemon->monitor_period();
  auto [stop, stopped] = util::make_oneshot();
  co_await app.wsl_daemon->replace_watchdog(std::move(stop));
  runtime::spawn(run_wsl_daemon_monitor(clone_app_state(app), std::move(stopped), period));
}

namespace {

enum class Cycle { carry_on, restarted, gave_up };

// One probe of the recorded engine and what follows from it: nothing, a
// restart, or giving up. The loop around it keeps the timer.
asio::awaitable<Cycle> monitor_cycle(const AppState& app, std::uint32_t& restart_count) {
  auto& daemon = *app.wsl_daemon;
  auto recorded = co_await daemon.port();
  if (!recorded) co_return Cycle::carry_on;
  std::uint16_t cycle_port = *recorded;
  auto health = co_await ping_wsl_daemon(cycle_port);
  if (health.healthy) {
    auto now = co_await daemon.state();
    if (now == DaemonState::Starting || now == DaemonState::Degraded) co_await daemon.transition(DaemonState::Running);
    restart_count = 0;
    co_return Cycle::carry_on;
  }
  bool works_inside = health.dockerd_running && health.docker_info_ok &&
                      health.reason != platform::DaemonHealthReason::VmStopped;
  // Only a relay that answers inside makes an unreachable port a matter of
  // forwarding; a relay that is gone never comes back by waiting.
  bool relay_running = false;
  if (works_inside) relay_running = co_await platform::relay_answers_inside(cycle_port);
  if (relay_running) {
    logging::info(kWslLogTarget,
                  "WSL daemon running internally but Windows-side ping failed (reason: {}), waiting for port "
                  "forwarding...",
                  optional_reason(health.reason));
    co_return Cycle::carry_on;
  }
  // A start or a stop of the engine under way (the start command, an apply)
  // or an engine stopped meanwhile: restarting now would kill what it starts.
  // The claim is one step with the state's check, so a start cannot slip in
  // between them and run beside this restart.
  bool claimed = co_await daemon.claim_restart();
  if (!claimed) co_return Cycle::carry_on;
  auto reason = health.reason.value_or(platform::DaemonHealthReason::PingFailed);
  logging::warn(kWslLogTarget, "WSL daemon health check failed: {}", platform::reason_name(reason));

  if (restart_count >= kMaxRestarts) {
    logging::error(kWslLogTarget, "WSL daemon exceeded max restart attempts ({})", kMaxRestarts);
    daemon.emit("wsl-daemon-failed", kMaxRestarts);
    co_await daemon.transition(DaemonState::Degraded);
    co_await platform::kill_daemon_processes();
    auto held = co_await daemon.lock();
    held->port.reset();
    platform::remove_daemon_state_file();
    co_return Cycle::gave_up;
  }
  ++restart_count;
  logging::warn(kWslLogTarget, "WSL dockerd crashed, attempting restart {}/{}", restart_count, kMaxRestarts);
  auto backoff = restart_pause(restart_count);
  logging::info(kWslLogTarget, "WSL daemon restart backoff before attempt {}: {}s", restart_count, backoff.count());
  co_await pause(backoff);

  bool cold = reason == platform::DaemonHealthReason::VmStopped;
  std::variant<std::uint16_t, std::string> started = cycle_port;
  if (cold) {
    logging::info(kWslLogTarget, "WSL2 VM stopped, performing cold restart with new port");
    started = platform::find_free_port();
  }
  if (auto* port = std::get_if<std::uint16_t>(&started)) {
    auto failure = co_await start_engine_on_port(*port);
    if (failure) started = *failure;
  }
  if (auto* failure = std::get_if<std::string>(&started)) {
    logging::error(kWslLogTarget, "WSL daemon restart failed: {}", *failure);
    co_await daemon.transition(DaemonState::Degraded);
    platform::write_daemon_state_file(cycle_port, "degraded", restart_count);
    co_return Cycle::carry_on;
  }
  std::uint16_t port = std::get<std::uint16_t>(started);
  logging::info(kWslLogTarget, "WSL daemon restarted on port {} (attempt {})", port, restart_count);
  if (cold) co_await daemon.set_port(port);
  co_await daemon.transition(DaemonState::Running);
  platform::write_daemon_state_file(port, "running", restart_count);
  daemon.emit("wsl-daemon-restarted", restart_count);
  co_return Cycle::restarted;
}

}  // namespace

asio::awaitable<void> run_wsl_daemon_monitor(AppState app, util::OneshotReceiver stop,
                                             std::chrono::milliseconds period) {
  using namespace asio::experimental::awaitable_operators;
  std::uint32_t restart_count = 0;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  // Missed ticks are not skipped: each deadline follows the one before.
  auto next_tick = std::chrono::steady_clock::now() + period;
  bool running = true;
  while (running) {
    timer.expires_at(next_tick);
    auto tick = timer.async_wait(util::nothrow_awaitable);
    auto stop_signal = stop.wait();
    auto first = co_await (std::move(tick) || std::move(stop_signal));
    if (first.index() == 1) {
      logging::info(kWslLogTarget, "WSL daemon monitor received shutdown signal");
      running = false;
    } else {
      next_tick += period;
      auto outcome = co_await monitor_cycle(app, restart_count);
      if (outcome == Cycle::gave_up) running = false;
      if (outcome == Cycle::restarted) next_tick = std::chrono::steady_clock::now() + period;
    }
  }
}

asio::awaitable<void> recover_wsl_engine_at_start(AppState app) {
  if (auto record = platform::read_daemon_state_file()) {
    if (record->state != "running") {
      platform::remove_daemon_state_file();
    } else {
      auto health = co_await ping_wsl_daemon(record->port);
      if (health.reason == platform::DaemonHealthReason::VmStopped) {
        platform::remove_daemon_state_file();
      } else {
        co_await app.wsl_daemon->set_port(record->port);
        if (health.healthy) {
          co_await app.wsl_daemon->transition(DaemonState::Running);
        } else {
          co_await app.wsl_daemon->transition(DaemonState::Degraded);
          platform::write_daemon_state_file(record->port, "degraded", record->restart_count);
        }
        logging::info("tarnowick_lib", "Recovered WSL2 daemon on port {}", record->port);
      }
    }
  }
  co_await spawn_wsl_daemon_monitor(clone_app_state(app));
}

}  // namespace state
