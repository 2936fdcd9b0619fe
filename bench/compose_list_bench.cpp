// list_compose_projects with 50 projects of 4 containers on the private
// dockerd (created, labelled as compose labels them), as the page's call runs
// it (dispatcher, engine client, records grouped into projects, answer
// written), against the same request by libcurl over the same socket and
// against `docker ps -a --filter label=com.docker.compose.project --format
// json`, a process per run. Needs the peers' environment (scripts/peers/start,
// source DIR/env).
#include "anchors.hpp"
#include "command_call.hpp"
#include "commands/compose.hpp"
#include "engine_fixture.hpp"
#include "platform/heap.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kProjects = 50;
constexpr int kPerProject = 4;

std::string g_socket;
std::unique_ptr<bench::Commands> g_commands;
const std::string kPrefix = "bench-compose-" + std::to_string(::getpid());

void BM_ListComposeProjectsCommand(benchmark::State& state) {
  bench::Answer last;
  for (auto _ : state) {
    auto answer = g_commands->call("list_compose_projects", "{}");
    if (!answer.ok) {
      state.SkipWithError(answer.value().dump().c_str());
      break;
    }
    last = std::move(answer);
  }
  state.counters["projects"] = static_cast<double>(last.ok ? last.value().size() : 0);
}

void BM_ListComposeProjectsCurlRaw(benchmark::State& state) {
  bench::curl_get(state, g_socket, commands::compose_containers_request());
}

void BM_ListComposeProjectsDockerCli(benchmark::State& state) {
  bench::docker_cli(state, g_socket, {"ps", "-a", "--filter", "label=com.docker.compose.project", "--format", "json"},
                    "containers");
}

// The labels compose gives the i-th container: its project, service, number and files.
engine::Json compose_labels(int i) {
  std::string project = kPrefix + "-" + std::to_string(i / kPerProject);
  return {{"com.docker.compose.project", project},
          {"com.docker.compose.service", "svc" + std::to_string(i % kPerProject)},
          {"com.docker.compose.container-number", "1"},
          {"com.docker.compose.oneoff", "False"},
          {"com.docker.compose.project.working_dir", "/srv/" + project},
          {"com.docker.compose.project.config_files", "/srv/" + project + "/compose.yaml"}};
}

}  // namespace

BENCHMARK(BM_ListComposeProjectsCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListComposeProjectsCurlRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListComposeProjectsDockerCli)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  platform::tune_heap();  // as the application does
  benchmark::Initialize(&argc, argv);
  g_socket = bench::docker_socket();
  if (g_socket.empty()) return 1;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  bench::ContainerSet containers;
  containers.labels_of = compose_labels;
  int rc = 0;
  try {
    containers.client = engine::Client::open(g_socket);
    containers.create(kProjects * kPerProject, {"true"}, false);
    g_commands = std::make_unique<bench::Commands>();
    commands::register_compose_commands(g_commands->table);
    bench::run(state::set_current_client(*g_commands->app, state::LocalClient{"LOCALHOST", g_socket}));
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "setting up failed: %s\n", e.what());
    rc = 1;
  }
  try {
    if (containers.client) containers.remove();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "removing the containers failed: %s\n", e.what());
    rc = 1;
  }
  benchmark::Shutdown();
  g_commands.reset();
  containers.client.reset();
  runtime::shutdown();
  curl_global_cleanup();
  return rc;
}
