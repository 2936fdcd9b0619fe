// compose_up of a project of 3 services through the command layer (dispatcher,
// the docker client's compose plugin started with the engine's address, its
// answer) against `docker compose -p NAME -f FILE up -d` run by a shell, in
// turns, the project taken down after each turn. The plugin is the test
// machines' shim over Debian's docker-compose (tests/peers/compose), so the
// containers really come up on the private dockerd. Needs the peers'
// environment (scripts/peers/start, source DIR/env).
//
//   BENCH_ROUNDS (5)  turns of each side
#include "command_call.hpp"
#include "commands/compose.hpp"
#include "platform/heap.hpp"
#include "turns.hpp"

#include <cstdlib>
#include <fstream>

#ifndef TARNOWICK_BENCH_SOURCE_DIR
#error "the build passes the source folder"
#endif

int main() {
  platform::tune_heap();  // as the application does
  std::string socket = bench::docker_socket();
  const char* image_env = std::getenv("TARNOWICK_TEST_IMAGE");
  if (socket.empty()) return 1;
  std::string image = image_env ? image_env : "tarnowick-test:latest";
  long rounds = bench::env_number("BENCH_ROUNDS", 5);

  bench::TempDir dir("tarnowick-bench-compose-up");
  auto plugins = dir.path / "config" / "cli-plugins";
  std::filesystem::create_directories(plugins);
  std::filesystem::create_symlink(std::filesystem::path(TARNOWICK_BENCH_SOURCE_DIR) / "tests/peers/compose/docker-compose",
                                  plugins / "docker-compose");
  ::setenv("DOCKER_CONFIG", (dir.path / "config").c_str(), 1);
  // The shell's runs and the take-downs reach the engine the core is aimed at.
  ::setenv("DOCKER_HOST", ("unix://" + socket).c_str(), 1);
  auto file = dir.path / "compose.yaml";
  {
    std::ofstream out(file);
    out << "services:\n";
    for (const char* name : {"web", "worker", "cache"})
      out << "  " << name << ":\n    image: " << image << "\n    command: [\"sleep\", \"3600\"]\n    init: true\n";
  }
  const std::string project = "benchup" + std::to_string(::getpid());
  auto down = [&] {
    bench::run_tool("docker", {"compose", "-p", project, "-f", file.string(), "down", "-t", "0"});
  };

  int rc = 0;
  {
    bench::Commands commands;
    commands::register_compose_commands(commands.table);
    bench::use_local_docker(commands, socket);
    const std::string args = R"({"options":{"projectName":")" + project + R"(","configFiles":")" + file.string() +
                             R"(","workingDir":")" + dir.path.string() + R"("}})";
    bench::Measure m{"compose_up, 3 services"};
    try {
      for (long r = 0; r < rounds; ++r) {
        bench::take_turns(
            r,
            [&] {
              bench::MemoryGrowth growth;
              growth.start();
              bench::Answer answer;
              m.ours.push_back(bench::seconds_of([&] { answer = commands.call("compose_up", args); }));
              m.growth_mib.push_back(growth.mib());
              if (!answer.ok) throw std::runtime_error("compose_up failed: " + answer.text);
              down();
            },
            [&] {
              m.anchor.push_back(bench::seconds_of([&] {
                bench::run_tool("sh", {"-c", "docker compose -p \"$1\" -f \"$2\" up -d", "sh", project, file.string()});
              }));
              down();
            });
      }
      m.print(1.05);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      rc = 1;
    }
    try {
      down();
    } catch (...) {
    }
  }
  runtime::shutdown();
  return rc;
}
