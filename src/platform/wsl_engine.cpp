/*
 * Starts, checks and stops the engine's programs through `wsl` runs inside the distribution.
 * start_daemon_on_port cleans up what an earlier run left, starts all programs in one detached
 * session and then waits from the inside out: the engine's socket, the relay within the
 * distribution, the port seen from the host. Each wait relies on the one before, so the first that
 * fails tells which part is broken. stop_wsl_backend_processes is the counterpart for exit and
 * waits for nothing.
 */
#include "platform/wsl_engine.hpp"

#include "platform/local_ports.hpp"
#include "platform/process.hpp"
#include "platform/wsl.hpp"
#include "platform/wsl_state_file.hpp"
#include "util/log.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <chrono>

namespace platform {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

asio::awaitable<void> pause(std::chrono::milliseconds how_long) {
  // Suspends only this coroutine; the executor's threads stay free for other work during the wait.
  asio::steady_timer timer(co_await asio::this_coro::executor, how_long);
  co_await timer.async_wait(asio::use_awaitable);
}

// The semicolons let the next pkill run even when the one before matched nothing. -x compares the
// whole process name; the keep-alive needs -f, which searches the full command line, because
// "infinity" is an argument.
constexpr const char* kKillLine =
    "pkill -x dockerd; pkill -x containerd; pkill -x socat; pkill -f 'sleep infinity' 2>/dev/null; true";

// The mount is tried only when neither test finds cgroups in place; the closing `true` keeps a
// failed mount from failing the script.
constexpr const char* kCgroupScript =
    "{ mountpoint -q /sys/fs/cgroup 2>/dev/null || grep -q cgroup2 /proc/mounts 2>/dev/null; } || "
    "{ mkdir -p /sys/fs/cgroup && mount -t cgroup2 none /sys/fs/cgroup 2>/dev/null; }; true";

std::string engine_command_line(std::uint16_t port) {
  return fmt::format(
      "containerd > /var/log/containerd.log 2>&1 & dockerd --host unix:///var/run/docker.sock > "
      "/var/log/dockerd.log 2>&1 & socat TCP-LISTEN:{},fork,bind=127.0.0.1,reuseaddr UNIX-CONNECT:/var/run/docker.sock "
      "> /var/log/socat.log 2>&1 & exec sleep infinity",
      port);
}

asio::awaitable<std::string> log_tail(std::string_view path) {
  std::vector<std::string> args{"tail", "-20", std::string(path)};
  auto text = co_await wsl_exec(std::move(args));
  // A log that cannot be read gives an empty tail, so the caller's timeout message can still be
  // built.
  co_return text.value_or("");
}

asio::awaitable<bool> says(std::string_view script, std::string_view word) {
  std::vector<std::string> args{"sh", "-c", std::string(script)};
  auto text = co_await wsl_exec(std::move(args));
  co_return text && text->find(word) != std::string::npos;
}

}  // namespace

asio::awaitable<void> kill_daemon_processes() {
  std::vector<std::string> kill{"sh", "-c", kKillLine};
  co_await wsl_run(std::move(kill));
  // Gives the signalled programs a moment to end before their files are removed.
  co_await pause(1s);
  std::vector<std::string> remove{"rm",
                                  "-f",
                                  "/var/run/docker.sock",
                                  "/var/run/docker.pid",
                                  "/run/containerd/containerd.sock",
                                  "/var/log/dockerd.log",
                                  "/var/log/containerd.log",
                                  "/var/log/socat.log"};
  // The old docker.sock must go: start_daemon_on_port takes the existence of that socket as the
  // sign that the new dockerd is up. With -f, files that are already missing are no failure.
  co_await wsl_run(std::move(remove));
}

asio::awaitable<std::optional<std::string>> start_daemon_on_port(std::uint16_t port) {
  std::vector<std::string> folders{"mkdir", "-p", "/run/containerd", "/var/run", "/var/log"};
  co_await wsl_run(std::move(folders));
  std::vector<std::string> cgroup{"sh", "-c", kCgroupScript};
  co_await wsl_run(std::move(cgroup));
  co_await kill_daemon_processes();

  ProcessSpec engine{"wsl", wsl_distribution_args({"sh", "-c", engine_command_line(port)})};
  // Reports only that `wsl` itself could not start. A program that fails inside the session shows
  // up in the waits below.
  if (auto failure = start_detached(std::move(engine))) co_return "Failed to spawn daemon session: " + *failure;

  bool socket_ready = false;
  // Up to 60 checks with 500 ms after each failed one: 60 × 0.5 s = 30 s of pauses, besides the
  // time the checks themselves take.
  for (int check = 0; check < 60 && !socket_ready; ++check) {
    socket_ready = co_await says("[ -S /var/run/docker.sock ] && echo ready", "ready");
    if (!socket_ready) co_await pause(500ms);
  }
  if (!socket_ready) {
    auto tail = co_await log_tail("/var/log/dockerd.log");
    co_return "Timed out waiting for docker.sock (30s). Log:\n" + tail;
  }

  bool relay_ready = false;
  // 20 × 250 ms gives 5 s of pauses; shorter than the wait for the engine, whose socket exists by
  // now.
  for (int check = 0; check < 20 && !relay_ready; ++check) {
    relay_ready = co_await relay_answers_inside(port);
    if (!relay_ready) co_await pause(250ms);
  }
  if (!relay_ready) {
    auto tail = co_await log_tail("/var/log/socat.log");
    co_return "Timed out waiting for socat. Log:\n" + tail;
  }

  // Tests from the host, since a relay that answers inside the distribution does not prove that
  // WSL forwards the port.
  for (int attempt = 1; attempt <= 30; ++attempt) {
    bool answers = co_await loopback_port_answers(port, 1s);
    if (answers) {
      logging::info(kWslLogTarget, "WSL2 port {} reachable from Windows host (attempt {})", port, attempt);
      co_return std::nullopt;
    }
    co_await pause(1s);
  }
  co_return fmt::format(
      "WSL2 port {} not reachable from Windows host after 30s \u2014 localhost forwarding may not be working", port);
}

asio::awaitable<bool> relay_answers_inside(std::uint16_t port) {
  // nc tries for at most 1 s, and the word is printed only when it exits with 0, so a refused
  // connection yields no text.
  auto probe = fmt::format("echo | nc -w1 127.0.0.1 {} >/dev/null 2>&1 && echo listening", port);
  bool answers = co_await says(probe, "listening");
  co_return answers;
}

asio::awaitable<bool> process_running(std::string_view name) {
  std::vector<std::string> args{"pgrep", "-x", std::string(name)};
  co_return (co_await wsl_exec(std::move(args))).has_value();
}

asio::awaitable<bool> dockerd_and_socat_running() {
  bool dockerd = co_await process_running("dockerd");
  // Without dockerd the answer is settled, which saves a second `wsl` run.
  if (!dockerd) co_return false;
  bool socat = co_await process_running("socat");
  co_return socat;
}

void stop_wsl_backend_processes() {
  // Removed first, so the next start finds no record of this engine even if none of the runs below
  // can start.
  remove_daemon_state_file();
  // Separate detached runs have no fixed order among themselves. Without -x, pkill also matches
  // longer names that contain the word.
  const std::vector<std::vector<std::string>> runs = {
      {"pkill", "socat"},
      {"pkill", "dockerd"},
      {"pkill", "containerd"},
      {"sh", "-c", "pkill -f 'sleep infinity' 2>/dev/null; true"},
  };
  for (const auto& args : runs) {
    ProcessSpec spec{"wsl", wsl_distribution_args(args)};
    start_detached(std::move(spec));  // a run that cannot start changes nothing at exit
  }
}

}  // namespace platform
