// The supervised engine in a provisioned distribution of the WSL stand-in,
// with the host's real dockerd inside: start, use from here over the relay,
// stop; the monitor restarting a dead engine on its port and a stopped
// distribution on a new one; the next run adopting an engine left running.
#include "wsl_fixture.hpp"

#include "commands/wsl.hpp"
#include "commands/wsl_config.hpp"
#include "platform/process.hpp"
#include "platform/wsl_state_file.hpp"
#include "state/wsl_engine.hpp"
#include "state/wsl_health.hpp"

#include "../peers/engine_standin.hpp"
#include "../peers/engine_test_support.hpp"
#include "../peers/socket_relay.hpp"

#include <chrono>
#include <fstream>
#include <thread>

namespace wsl_engine_cases {

using namespace std::chrono_literals;
using wsl_test::Json;
namespace fs = std::filesystem;

class WslEngine : public wsl_test::WslFixture {
 protected:
  void SetUp() override {
    WslFixture::SetUp();
    commands::register_wsl_commands(table);
    commands::register_wsl_config_commands(table);
    app->wsl_daemon->set_monitor_period(1s);
    app->wsl_daemon->set_event_sink([this](const std::string& event, Json payload) {
      std::lock_guard lock(events_mutex_);
      events_.emplace_back(event, std::move(payload));
    });
    ASSERT_TRUE(call("import_distro").ok);
    ASSERT_TRUE(call("setup_docker_engine", {{"onMessage", "__CHANNEL__:1"}}).ok);
  }
  void TearDown() override {
    call("stop_dockerd");
    WslFixture::TearDown();
  }
  std::uint16_t start() {
    auto a = call("start_dockerd", Json::object(), 120s);
    EXPECT_TRUE(a.ok) << a.value;
    return a.ok ? a.value.get<std::uint16_t>() : 0;
  }
  // Whether the engine answers `docker version` over the relay's port.
  bool engine_answers(std::uint16_t port) {
    platform::ProcessSpec spec{"docker", {"-H", "tcp://127.0.0.1:" + std::to_string(port), "version", "--format",
                                          "{{.Server.Version}}"}};
    return engine_test::run(platform::run_process(std::move(spec), std::chrono::milliseconds(20s))).succeeded();
  }
  // Waits up to `limit` for the n-th event named `name`; its payload.
  std::optional<Json> wait_event(const std::string& name, std::size_t n, std::chrono::seconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      {
        std::lock_guard lock(events_mutex_);
        std::size_t seen = 0;
        for (auto& [e, payload] : events_)
          if (e == name && ++seen == n) return payload;
      }
      std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
  }

  std::mutex events_mutex_;
  std::vector<std::pair<std::string, Json>> events_;
};

TEST_F(WslEngine, StartUseAndStop) {
  auto port = start();
  ASSERT_NE(port, 0);
  EXPECT_TRUE(engine_answers(port));
  auto record = platform::read_daemon_state_file();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->port, port);
  EXPECT_EQ(record->state, "running");
  EXPECT_EQ(record->restart_count, 0u);
  EXPECT_EQ(call("get_daemon_status").value, Json({{"dockerdRunning", true},
                                                   {"socatRunning", true},
                                                   {"port", port},
                                                   {"healthy", true},
                                                   {"healthReason", nullptr},
                                                   {"daemonState", "running"}}));
  auto detected = call("detect_wsl").value;
  EXPECT_EQ(detected["dockerdRunning"], true);
  EXPECT_FALSE(detected["dockerVersion"].get<std::string>().empty());
  EXPECT_EQ(call("start_dockerd").value, port) << "a running engine is reused";

  EXPECT_EQ(call("stop_dockerd").value, nullptr);
  EXPECT_FALSE(fs::exists(platform::wsl_state_path()));
  EXPECT_NE(wsl({"-d", "tarnowick-backend", "--", "pgrep", "-x", "dockerd"}), 0);
  auto status = call("get_daemon_status").value;
  EXPECT_EQ(status["port"], nullptr);
  EXPECT_EQ(status["daemonState"], "idle");
}

TEST_F(WslEngine, AnEngineWithoutItsRelayIsStartedAgain) {
  // The command's own start, with no monitor probing beside it: a monitor that
  // saw the relay gone first would claim the restart, and the start be refused.
  app->wsl_daemon->set_monitor_period(std::chrono::hours(1));
  auto port = start();
  ASSERT_NE(port, 0);
  ASSERT_EQ(wsl({"-d", "tarnowick-backend", "--", "pkill", "-x", "socat"}), 0);
  // Recorded, Running, dockerd alive but the relay gone: the start brings the whole engine back.
  auto again = call("start_dockerd", Json::object(), 120s);
  ASSERT_TRUE(again.ok) << again.value;
  EXPECT_TRUE(engine_answers(again.value.get<std::uint16_t>())) << log();
}

// What accepts a connection on the port need not be the engine: a program
// that took the port between its free check and the relay's bind answers
// too. Here the first relay answers with a reply of another server; the start
// moves on to a new port and reports the one where the engine answers.
TEST_F(WslEngine, APortThatAnswersButNotAsTheEngineIsNotReported) {
  auto rootfs = install_dir() / "rootfs";
  std::ofstream(rootfs / "tmp" / "other-server") << "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
  auto socat = rootfs / "usr" / "bin" / "socat";
  auto real = fs::read_symlink(socat);
  fs::remove(socat);
  std::ofstream(socat) << "#!/bin/sh\n"
                          "if [ ! -e /tmp/relayed-once ]; then\n"
                          "  : > /tmp/relayed-once\n"
                          "  exec " << real.string() << " \"$1\" 'SYSTEM:cat /tmp/other-server'\n"
                          "fi\n"
                          "exec " << real.string() << " \"$@\"\n";
  fs::permissions(socat, fs::perms::owner_all);
  auto port = start();
  ASSERT_NE(port, 0);
  EXPECT_TRUE(engine_answers(port)) << log();
  EXPECT_NE(log().find("(attempt 1/3), retrying with new port: Port "), std::string::npos) << log();
  EXPECT_NE(log().find("answers, but not as the Docker engine"), std::string::npos) << log();
  EXPECT_EQ(platform::read_daemon_state_file()->port, port);
}

// The probe the monitor and the status command judge the engine by: a program
// that holds the port and is not the engine (one that accepts and says
// nothing, or answers as another server) leaves the port unreachable, while
// the engine inside answers as ever.
TEST_F(WslEngine, TheHealthProbeCountsOnlyTheEnginesOwnAnswer) {
  auto port = start();
  ASSERT_NE(port, 0);
  auto engine = engine_test::run(state::ping_wsl_daemon(port));
  EXPECT_TRUE(engine.healthy);
  EXPECT_TRUE(engine.port_reachable);
  EXPECT_EQ(engine.reason, std::nullopt);

  struct Case {
    const char* what;
    standin::Script script;
  };
  const Case cases[] = {
      {"accepts and answers nothing", {{30s, ""}}},
      {"another server's 404", {{0ms, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}}},
      {"an OK without the engine's API-Version", {{0ms, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK"}}},
      {"no HTTP at all", {{0ms, "SSH-2.0-OpenSSH_9.2\r\n"}}},
  };
  for (const auto& c : cases) {
    standin::Engine other([&](const std::string&) { return c.script; });
    relay::Relay front(other.path());
    auto health = engine_test::run(state::ping_wsl_daemon(front.port()));
    EXPECT_FALSE(health.port_reachable) << c.what;
    EXPECT_FALSE(health.healthy) << c.what;
    EXPECT_EQ(health.reason, platform::DaemonHealthReason::PingFailed) << c.what;
    EXPECT_TRUE(health.docker_info_ok && health.dockerd_running) << c.what << ": the engine inside still runs";
  }
}

TEST_F(WslEngine, TheMonitorRestartsADeadEngine) {
  auto port = start();
  ASSERT_NE(port, 0);
  ASSERT_EQ(wsl({"-d", "tarnowick-backend", "--", "pkill", "-x", "dockerd"}), 0);
  auto attempt = wait_event("wsl-daemon-restarted", 1, 60s);
  ASSERT_TRUE(attempt) << log();
  EXPECT_EQ(*attempt, 1);
  EXPECT_TRUE(engine_answers(port)) << "the same port";
  auto record = platform::read_daemon_state_file();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->port, port);
  EXPECT_EQ(record->state, "running");
  EXPECT_EQ(record->restart_count, 1u);
  EXPECT_NE(log().find("WSL dockerd crashed, attempting restart 1/3"), std::string::npos);

  // A stopped distribution: a cold restart on a new port.
  ASSERT_EQ(wsl({"--terminate", "tarnowick-backend"}), 0);
  ASSERT_TRUE(wait_event("wsl-daemon-restarted", 2, 60s)) << log();
  auto moved = call("get_daemon_status").value;
  ASSERT_TRUE(moved["port"].is_number());
  EXPECT_NE(moved["port"], port);
  EXPECT_TRUE(engine_answers(moved["port"].get<std::uint16_t>()));
  EXPECT_EQ(platform::read_daemon_state_file()->port, moved["port"]);
  EXPECT_NE(log().find("WSL2 VM stopped, performing cold restart with new port"), std::string::npos);
}

TEST_F(WslEngine, TheMonitorRestartsAnEngineWhoseRelayDied) {
  auto port = start();
  ASSERT_NE(port, 0);
  // dockerd still answers inside; only the relay is gone, so waiting would never help.
  ASSERT_EQ(wsl({"-d", "tarnowick-backend", "--", "pkill", "-x", "socat"}), 0);
  ASSERT_TRUE(wait_event("wsl-daemon-restarted", 1, 60s)) << log();
  EXPECT_TRUE(engine_answers(port));
  EXPECT_EQ(log().find("waiting for port forwarding"), std::string::npos);
}

TEST_F(WslEngine, TheMonitorGivesUpAfterThreeFailedRestarts) {
  auto port = start();
  ASSERT_NE(port, 0);
  // From now on the relay cannot start: every restart fails at its relay wait.
  auto socat = install_dir() / "rootfs" / "usr" / "bin" / "socat";
  fs::remove(socat);
  std::ofstream(socat) << "#!/bin/sh\nexit 1\n";
  fs::permissions(socat, fs::perms::owner_all);
  ASSERT_EQ(wsl({"-d", "tarnowick-backend", "--", "pkill", "-x", "dockerd"}), 0);
  auto failed = wait_event("wsl-daemon-failed", 1, 120s);
  ASSERT_TRUE(failed) << log();
  EXPECT_EQ(*failed, 3);
  for (const char* pause : {"before attempt 1: 1s", "before attempt 2: 2s", "before attempt 3: 4s"})
    EXPECT_NE(log().find(pause), std::string::npos) << pause;
  EXPECT_NE(log().find("WSL daemon exceeded max restart attempts (3)"), std::string::npos);
  // The clean-up follows the event: the engine killed, then the port and the file cleared.
  for (int i = 0; i < 100 && engine_test::run(app->wsl_daemon->port()); ++i) std::this_thread::sleep_for(100ms);
  auto status = call("get_daemon_status").value;
  EXPECT_EQ(status["port"], nullptr);
  EXPECT_EQ(status["daemonState"], "degraded");
  EXPECT_FALSE(fs::exists(platform::wsl_state_path()));
  EXPECT_NE(wsl({"-d", "tarnowick-backend", "--", "pgrep", "-x", "dockerd"}), 0) << "the engine's processes are gone";
  std::lock_guard lock(events_mutex_);
  EXPECT_EQ(std::count_if(events_.begin(), events_.end(), [](auto& e) { return e.first == "wsl-daemon-restarted"; }),
            0);
}

TEST_F(WslEngine, TheNextRunAdoptsAnEngineLeftRunning) {
  auto port = start();
  ASSERT_NE(port, 0);
  // A run that ended without its clean-up: a fresh state finds the file.
  auto next = std::make_shared<state::AppState>(state::make_app_state());
  engine_test::run(state::recover_wsl_engine_at_start(*next));
  EXPECT_EQ(engine_test::run(next->wsl_daemon->port()), port);
  EXPECT_EQ(engine_test::run(next->wsl_daemon->state()), state::DaemonState::Running);
  EXPECT_NE(log().find("Recovered WSL2 daemon on port " + std::to_string(port)), std::string::npos);
  engine_test::run(next->wsl_daemon->stop_watchdog());

  // The next start keeps the recorded port.
  call("stop_dockerd");
  platform::write_daemon_state_file(port, "running", 0);
  EXPECT_EQ(start(), port);
  EXPECT_NE(log().find("Reusing persisted port " + std::to_string(port)), std::string::npos);

  // A file that does not say "running" is deleted and nothing is adopted.
  platform::write_daemon_state_file(port, "degraded", 2);
  auto other = std::make_shared<state::AppState>(state::make_app_state());
  engine_test::run(state::recover_wsl_engine_at_start(*other));
  EXPECT_EQ(engine_test::run(other->wsl_daemon->port()), std::nullopt);
  EXPECT_FALSE(fs::exists(platform::wsl_state_path()));
  engine_test::run(other->wsl_daemon->stop_watchdog());
}

// The engine's own view of a setting, over the relay.
std::string docker_info(std::uint16_t port, const std::string& format) {
  platform::ProcessSpec spec{"docker", {"-H", "tcp://127.0.0.1:" + std::to_string(port), "info", "--format", format}};
  auto run = engine_test::run(platform::run_process(std::move(spec), std::chrono::milliseconds(20s)));
  return run.out;
}

TEST_F(WslEngine, DaemonConfigurationIsAppliedAndARefusedOneRolledBack) {
  EXPECT_EQ(call("apply_daemon_config", {{"config", "{}"}}).value["message"], "Docker daemon is not running");
  EXPECT_EQ(call("read_daemon_config").value,
            Json({{"config", Json::object()}, {"raw", nullptr}, {"corrupt", false}}));
  auto port = start();
  ASSERT_NE(port, 0);
  EXPECT_EQ(call("apply_daemon_config", {{"config", "{not json"}}).value["type"], "SerializeError");
  EXPECT_EQ(call("read_daemon_config").value["raw"], nullptr) << "nothing was written";

  // A first-ever file the engine refuses: the state before it (no file) comes back.
  auto refused = call("apply_daemon_config", {{"config", R"({"no-such-option": true})"}}, 150s);
  EXPECT_EQ(refused.value["message"].get<std::string>().rfind(
                "Configuration invalid, rolled back to previous version. Docker log:\n", 0),
            0u)
      << refused.value;
  EXPECT_EQ(call("read_daemon_config").value["raw"], nullptr);
  EXPECT_TRUE(engine_answers(port)) << "the engine answers again on its port";

  // Accepted: the engine runs with it, on the same port.
  std::string config = R"({"registry-mirrors": ["https://mirror.example.test"], "log-driver": "local"})";
  auto applied = call("apply_daemon_config", {{"config", config}}, 150s);
  EXPECT_TRUE(applied.ok) << applied.value;
  EXPECT_EQ(docker_info(port, "{{.LoggingDriver}}"), "local\n");
  EXPECT_NE(docker_info(port, "{{.RegistryConfig.Mirrors}}").find("mirror.example.test"), std::string::npos);
  auto read = call("read_daemon_config").value;
  EXPECT_EQ(read["raw"], config);
  EXPECT_EQ(read["config"]["log-driver"], "local");

  // Refused again: the accepted file is back.
  auto again = call("apply_daemon_config", {{"config", R"({"log-driver": "local", "no-such-option": 1})"}}, 150s);
  EXPECT_NE(again.value["message"].get<std::string>().find("rolled back"), std::string::npos) << again.value;
  EXPECT_EQ(call("read_daemon_config").value["raw"], config);
  EXPECT_EQ(docker_info(port, "{{.LoggingDriver}}"), "local\n");

  // A corrupt file opens as raw text.
  std::ofstream(install_dir() / "rootfs" / "etc" / "docker" / "daemon.json") << "{\"debug\": tru\n";
  auto corrupt = call("read_daemon_config").value;
  EXPECT_EQ(corrupt, Json({{"config", Json::object()}, {"raw", "{\"debug\": tru"}, {"corrupt", true}}));
}

// The slow path: an engine that never comes up fails three starts of 30 s each.
TEST_F(WslEngine, AnEngineThatCannotStartFailsAfterThreePorts) {
  auto dockerd = install_dir() / "rootfs" / "usr" / "bin" / "dockerd";
  fs::remove(dockerd);
  std::ofstream(dockerd) << "#!/bin/sh\necho 'failed to start daemon: no storage here' >&2\nexit 1\n";
  fs::permissions(dockerd, fs::perms::owner_all);
  auto failed = call("start_dockerd", Json::object(), 200s);
  EXPECT_EQ(failed.value["message"],
            "Timed out waiting for docker.sock (30s). Log:\nfailed to start daemon: no storage here")
      << failed.value;
  EXPECT_NE(log().find("(attempt 1/3), retrying with new port"), std::string::npos);
  EXPECT_NE(log().find("(attempt 2/3), retrying with new port"), std::string::npos);
  auto status = call("get_daemon_status").value;
  EXPECT_EQ(status["daemonState"], "degraded");
  EXPECT_EQ(status["port"], nullptr);
  EXPECT_FALSE(fs::exists(platform::wsl_state_path()));
}

}  // namespace wsl_engine_cases
