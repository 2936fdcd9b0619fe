// list_container with 1,000 containers on the private dockerd, as the page's
// call runs it (message read, dispatcher, argument reading, engine client,
// typed model, names cleaned, answer serialised), against the raw request
// over the same socket (libcurl, the body only) and against the engine's own
// command-line client (`docker ps -a --format json`, a process per run).
// Needs the peers' environment (scripts/peers/start, source DIR/env).
#include "command_call.hpp"
#include "commands/container.hpp"
#include "engine/api/containers.hpp"
#include "engine_fixture.hpp"
#include "platform/heap.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

extern char** environ;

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

std::size_t collect(char* data, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// The command's own request (the same query), one connection kept as the client does.
void BM_CurlRaw(benchmark::State& state) {
  auto request = engine::api::list_containers_request(engine::api::ListContainersOptions{.all = true});
  std::string url = "http://localhost/v1.41" + request.path + "?";
  CURL* h = curl_easy_init();
  for (std::size_t i = 0; i < request.query.size(); ++i) {
    char* v = curl_easy_escape(h, request.query[i].second.c_str(), 0);
    url += (i ? "&" : "") + request.query[i].first + "=" + v;
    curl_free(v);
  }
  std::string body;
  curl_easy_setopt(h, CURLOPT_UNIX_SOCKET_PATH, g_socket.c_str());
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  for (auto _ : state) {
    body.clear();
    long status = 0;
    if (curl_easy_perform(h) != CURLE_OK || (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status), status != 200)) {
      state.SkipWithError("curl request failed");
      break;
    }
    benchmark::DoNotOptimize(body.data());
  }
  state.counters["reply_bytes"] = static_cast<double>(body.size());
  curl_easy_cleanup(h);
}

void BM_DockerCli(benchmark::State& state) {
  std::string host = "unix://" + g_socket;
  std::size_t lines = 0;
  for (auto _ : state) {
    int out[2];
    if (::pipe(out) != 0) {
      state.SkipWithError("pipe failed");
      break;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::array<const char*, 8> argv{"docker", "-H", host.c_str(), "ps", "-a", "--format", "json", nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "docker", &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    lines = 0;
    std::array<char, 65536> buffer;
    for (ssize_t n; rc == 0 && (n = ::read(out[0], buffer.data(), buffer.size())) > 0;)
      for (ssize_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
    ::close(out[0]);
    int status = 0;
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("docker ps failed");
      break;
    }
  }
  state.counters["containers"] = static_cast<double>(lines);
}

}  // namespace

BENCHMARK(BM_ListContainerCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DockerCli)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  platform::tune_heap();  // as the application does
  benchmark::Initialize(&argc, argv);
  g_socket = bench::docker_socket();
  if (g_socket.empty()) {
    std::fprintf(stderr, "TARNOWICK_TEST_DOCKER_SOCK is not set: start the peers (scripts/peers/start) and source DIR/env\n");
    return 1;
  }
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
