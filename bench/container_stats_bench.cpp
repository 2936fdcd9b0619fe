// all_containers_stats with 100 running containers on the private dockerd, as
// the page's call runs it (see command_call.hpp): one listing, then one
// complete reading per container, all at once. The engine takes about a
// second for each reading (it samples the CPU twice), so the call lasts at
// least that long; the figure of interest is how far above it the call ends.
// Needs the peers' environment (scripts/peers/start, source DIR/env).
#include "command_call.hpp"
#include "commands/stats.hpp"
#include "engine_fixture.hpp"
#include "platform/heap.hpp"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kRunning = 100;
std::unique_ptr<bench::Commands> g_commands;

// CPU time of the whole process (every runtime thread), in milliseconds.
double process_cpu_ms() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

void BM_AllContainersStatsCommand(benchmark::State& state) {
  std::size_t count = 0;
  const double cpu_before = process_cpu_ms();
  for (auto _ : state) {
    auto answer = g_commands->call("all_containers_stats", "{}");
    if (!answer.ok) {
      state.SkipWithError(answer.value().dump().c_str());
      break;
    }
    count = answer.value()["containers"].size();
  }
  state.counters["containers"] = static_cast<double>(count);
  state.counters["cpu_ms_per_call"] = (process_cpu_ms() - cpu_before) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_AllContainersStatsCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

int main(int argc, char** argv) {
  platform::tune_heap();  // as the application does
  benchmark::Initialize(&argc, argv);
  auto socket = bench::docker_socket();
  if (socket.empty()) return 1;
  int rc = bench::with_containers(socket, kRunning, {"sleep", "86400"}, true, [&](const auto&) {
    g_commands = std::make_unique<bench::Commands>();
    commands::register_stats_commands(g_commands->table);
    bench::run(state::set_current_client(*g_commands->app, state::LocalClient{"LOCALHOST", socket}));
    benchmark::RunSpecifiedBenchmarks();
  });
  benchmark::Shutdown();
  g_commands.reset();
  runtime::shutdown();
  return rc;
}
