// list_container with 1,000 containers on the private dockerd, as the page's
// call runs it (message read, dispatcher, argument reading, engine client,
// typed model, names cleaned, answer serialised), against the raw request
// over the same socket (libcurl, the body only) and against the engine's own
// command-line client (`docker ps -a --format json`, a process per run).
// Needs the peers' environment (scripts/peers/start, source DIR/env).
#include "anchors.hpp"
#include "command_call.hpp"
#include "commands/container.hpp"
#include "engine/api/containers.hpp"
#include "engine_fixture.hpp"
#include "platform/heap.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kContainers = 1000;
// The page's argument: every container.
const std::string kArgs = R"({"options":{"all":true}})";

std::string g_socket;
std::unique_ptr<bench::Commands> g_commands;

void BM_ListContainerCommand(benchmark::State& state) {
  std::size_t bytes = 0;
  bench::Answer last;
  for (auto _ : state) {
    auto answer = g_commands->call("list_container", kArgs);
    if (!answer.ok) {
      state.SkipWithError(answer.value().dump().c_str());
      break;
    }
    bytes = answer.script_bytes;
    last = std::move(answer);
  }
  // Read back after the runs: the page's call ends with the text.
  std::size_t count = last.ok ? last.value().size() : 0;
  state.counters["containers"] = static_cast<double>(count);
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}

// The command's own request (the same query), one connection kept as the client does.
void BM_CurlRaw(benchmark::State& state) {
  bench::curl_get(state, g_socket, engine::api::list_containers_request(engine::api::ListContainersOptions{.all = true}));
}

// The command and the raw request in turns (bench::side_by_side).
void BM_ListContainerInTurns(benchmark::State& state) {
  bench::side_by_side(state, g_socket, engine::api::list_containers_request(engine::api::ListContainersOptions{.all = true}),
                      [] { return g_commands->call("list_container", kArgs).ok; });
}

void BM_DockerCli(benchmark::State& state) { bench::docker_cli(state, g_socket, {"ps", "-a", "--format", "json"}, "containers"); }

}  // namespace

BENCHMARK(BM_ListContainerCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListContainerInTurns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DockerCli)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  platform::tune_heap();  // as the application does
  benchmark::Initialize(&argc, argv);
  g_socket = bench::docker_socket();
  if (g_socket.empty()) return 1;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int rc = bench::with_containers(g_socket, kContainers, {"true"}, false, [&](const auto&) {
    g_commands = std::make_unique<bench::Commands>();
    commands::register_container_commands(g_commands->table);
    bench::run(state::set_current_client(*g_commands->app, state::LocalClient{"LOCALHOST", g_socket}));
    benchmark::RunSpecifiedBenchmarks();
  });
  benchmark::Shutdown();
  g_commands.reset();
  runtime::shutdown();
  curl_global_cleanup();
  return rc;
}
