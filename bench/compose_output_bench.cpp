// A compose verb whose child writes without end: `compose_pull` through the
// command layer with a `docker` first on PATH that writes BENCH_OUTPUT_MIB
// (512) MiB to standard error and fails, then the same to standard output and
// succeeds. Reports this process's resident-set growth over each call (the
// kept tail is 1 MiB a stream) and the time against a shell running the same
// child into `tail -c 1MiB`, which keeps what we keep, in turns; then the
// list of 500 containers' time while such a pull writes four times as much,
// against its time at rest. Needs the peers' environment for the
// engine the verb is aimed at (scripts/peers/start, source DIR/env).
//
//   BENCH_OUTPUT_MIB (512)  bytes the child writes, in MiB
//   BENCH_ROUNDS     (3)    turns of each side
#include "command_call.hpp"
#include "commands/compose.hpp"
#include "commands/container.hpp"
#include "platform/heap.hpp"
#include "turns.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <future>

namespace {

// Writes the chosen stream in 1 MiB pieces, as a pull or a followed `up` would line by line.
constexpr const char* kScript = R"(#!/bin/sh
line=$(head -c 1048575 /dev/zero | tr '\0' 'x')
i=0
while [ "$i" -lt "$BENCH_OUTPUT_MIB" ]; do
  if [ "$BENCH_STREAM" = err ]; then echo "$line" >&2; else echo "$line"; fi
  i=$((i + 1))
done
[ "$BENCH_STREAM" = out ]
)";

}  // namespace

int main() {
  platform::tune_heap();  // as the application does
  std::string socket = bench::docker_socket();
  if (socket.empty()) return 1;
  long mib = bench::env_number("BENCH_OUTPUT_MIB", 512);
  long rounds = bench::env_number("BENCH_ROUNDS", 3);
  bench::TempDir dir("tarnowick-bench-compose-output");
  auto shim = dir.path / "docker";
  std::ofstream(shim) << kScript;
  ::chmod(shim.c_str(), 0755);
  std::string path = dir.path.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  ::setenv("PATH", path.c_str(), 1);
  ::setenv("BENCH_OUTPUT_MIB", std::to_string(mib).c_str(), 1);

  int rc = 0;
  {
    bench::Commands commands;
    commands::register_compose_commands(commands.table);
    bench::use_local_docker(commands, socket);
    for (const char* stream : {"err", "out"}) {
      ::setenv("BENCH_STREAM", stream, 1);
      bench::Measure m{std::string("compose_pull, std") + stream};
      std::size_t answer_bytes = 0;
      std::string head;
      for (long r = 0; r < rounds; ++r) {
        bench::take_turns(
            r,
            [&] {
              bench::MemoryGrowth growth;
              growth.start();
              bench::Answer answer;
              m.ours.push_back(bench::seconds_of([&] { answer = commands.call("compose_pull", R"({"options":{"projectName":"bench"}})"); }));
              m.growth_mib.push_back(growth.mib());
              answer_bytes = answer.text.size();
              head = answer.text.substr(0, 80);
              bool expected = std::string(stream) == "out" ? answer.ok : !answer.ok;
              if (!expected) rc = 1;
            },
            [&] {
              m.anchor.push_back(bench::seconds_of([&] {
                bench::run_tool("sh", {"-c", "(docker compose -p bench pull 2>&1 || true) | tail -c 1048576 > /dev/null"});
              }));
            });
      }
      m.print(1.05);
      std::printf("%-28s %ld MiB written; answer %zu bytes, starting %s; memory goal <= 32 MiB\n", "", mib, answer_bytes,
                  head.c_str());
    }

    // The container list while a pull writes without end, against the list at rest.
    commands::register_container_commands(commands.table);
    const std::string list_args = R"({"options":{"all":true}})";
    auto list_once = [&] { return bench::seconds_of([&] { commands.call("list_container", list_args); }); };
    bench::ContainerSet listed;
    listed.client = engine::Client::open(socket);
    listed.create(500, {"true"}, false);
    std::vector<double> idle, busy;
    for (int i = 0; i < 30; ++i) idle.push_back(list_once());
    ::setenv("BENCH_STREAM", "out", 1);
    ::setenv("BENCH_OUTPUT_MIB", std::to_string(mib * 4).c_str(), 1);
    auto pull = std::async(std::launch::async, [&] { return commands.call("compose_pull", R"({"options":{"projectName":"bench"}})"); });
    while (pull.wait_for(std::chrono::seconds(0)) != std::future_status::ready) busy.push_back(list_once());
    if (!pull.get().ok) rc = 1;
    listed.remove();
    double at_rest = bench::median(idle), during = bench::median(busy);
    std::printf("list_container (500) at rest %.2f ms, during a pull writing %ld MiB %.2f ms (%zu lists): %.2fx (goal <= 1.20x)\n",
                at_rest * 1e3, mib * 4, during * 1e3, busy.size(), at_rest > 0 ? during / at_rest : 0);
  }
  runtime::shutdown();
  return rc;
}
