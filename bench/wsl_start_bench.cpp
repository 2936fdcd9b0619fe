// start_dockerd through the command layer on a stopped engine (the
// distribution provisioned, nothing of the engine running), on the WSL
// stand-in with the host's dockerd inside, against the same three programs
// started by hand in the distribution and the port polled every 50 ms until
// the engine answers /_ping, in turns. The goal allows the start's fixed 1 s
// pause on top of 1.3x the hand start.
//
//   BENCH_ROUNDS (5)  turns of each side
#include "command_call.hpp"
#include "commands/wsl.hpp"
#include "platform/local_ports.hpp"
#include "platform/wsl_distro.hpp"
#include "platform/wsl_engine.hpp"
#include "turns.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#ifndef TARNOWICK_BENCH_SOURCE_DIR
#error "the build passes the source folder"
#endif

namespace {

namespace fs = std::filesystem;

bool pings(std::uint16_t port) {
  return std::system(("curl -sf -o /dev/null --max-time 1 http://127.0.0.1:" + std::to_string(port) + "/_ping").c_str()) == 0;
}

}  // namespace

int main() {
  long rounds = bench::env_number("BENCH_ROUNDS", 5);
  auto build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  bench::TempDir root("wsl-start-bench");
  fs::create_directories(root.path / "wsl");
  std::string path = std::string(TARNOWICK_BENCH_SOURCE_DIR) + "/tests/peers/wsl:" + std::getenv("PATH");
  ::setenv("PATH", path.c_str(), 1);
  ::setenv("TARNOWICK_TEST_WSL_HOME", (root.path / "wsl").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root.path / "data").c_str(), 1);
  ::setenv("TARNOWICK_RESOURCE_DIR", build.c_str(), 1);

  int rc = 0;
  try {
    bench::run(platform::import_backend_distro(build / "resources" / "alpine-rootfs.tar.gz"));
    platform::SetupSink quiet = [](platform::SetupMessage) {};
    bench::run(platform::install_docker_in_distro(quiet));
    bench::Commands commands;
    commands::register_wsl_commands(commands.table);
    auto hand_port = std::get<std::uint16_t>(platform::find_free_port());
    // The three programs as the start runs them, in one detached run that lives on.
    const std::string by_hand =
        "setsid wsl -d tarnowick-backend -- sh -c 'containerd > /var/log/containerd.log 2>&1 & "
        "dockerd --host unix:///var/run/docker.sock > /var/log/dockerd.log 2>&1 & "
        "socat TCP-LISTEN:" + std::to_string(hand_port) +
        ",fork,bind=127.0.0.1,reuseaddr UNIX-CONNECT:/var/run/docker.sock > /var/log/socat.log 2>&1 & "
        "exec sleep infinity' < /dev/null > /dev/null 2>&1 &";

    bench::Measure start{"start_dockerd / by hand"};
    for (long r = 0; r < rounds; ++r) {
      bench::take_turns(
          r,
          [&] {
            bench::Answer answer;
            start.ours.push_back(bench::seconds_of([&] { answer = commands.call("start_dockerd", "{}"); }));
            if (!answer.ok) throw std::runtime_error("start_dockerd: " + answer.text);
            commands.call("stop_dockerd", "{}");
            bench::run(platform::kill_daemon_processes());
          },
          [&] {
            start.anchor.push_back(bench::seconds_of([&] {
              std::system(by_hand.c_str());
              while (!pings(hand_port)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }));
            bench::run(platform::kill_daemon_processes());
          });
    }
    double o = bench::median(start.ours), a = bench::median(start.anchor);
    start.print((a * 1.3 + 1.0) / a);
    std::printf("%-28s goal: ours <= 1.3 x %.2f s + 1 s = %.2f s\n", "", a, a * 1.3 + 1.0);
    if (o > a * 1.3 + 1.0) std::printf("%-28s not met\n", "");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    rc = 1;
  }
  std::system("wsl --shutdown");
  runtime::shutdown();
  return rc;
}
