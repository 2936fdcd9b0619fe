// GET /containers/json?all=1 with 1,000 containers on the private dockerd:
// the engine client against libcurl doing the same request over the same
// unix socket. Needs TARNOWICK_TEST_DOCKER_SOCK (scripts/peers/start); the
// containers are created (not started) before the runs and removed after.
#include "engine_fixture.hpp"
#include "platform/heap.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <sys/resource.h>

#include <cstdio>
#include <string>

namespace {

using bench::run;
constexpr int kContainers = 1000;

std::string g_socket;
std::shared_ptr<engine::Client> g_client;

const std::string kPath = "/containers/json?all=1";

void BM_EngineClient_ListBody(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto reply = run(g_client->request({.path = "/containers/json", .query = {{"all", "1"}}}));
    bytes = reply.body.size();
    benchmark::DoNotOptimize(reply.body.data());
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}

void BM_EngineClient_ListJson(benchmark::State& state) {
  std::size_t count = 0;
  for (auto _ : state) {
    auto list = run(g_client->json({.path = "/containers/json", .query = {{"all", "1"}}}));
    count = list.size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["containers"] = static_cast<double>(count);
}

// CPU time of the whole process (every runtime thread), in microseconds.
double process_cpu_us() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The cost of one small exchange on a kept connection: what a poll of many
// containers' readings pays per container besides the reading itself.
void BM_EngineClient_Ping(benchmark::State& state) {
  const double before = process_cpu_us();
  for (auto _ : state) benchmark::DoNotOptimize(run(g_client->request({.path = "/_ping", .versioned = false})));
  state.counters["cpu_us_per_request"] = (process_cpu_us() - before) / static_cast<double>(state.iterations());
}

std::size_t collect(char* data, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// One easy handle for all iterations, so curl keeps its connection as the client does.
struct Curl {
  CURL* h = curl_easy_init();
  std::string body;
  Curl() {
    auto url = "http://localhost/v" + *g_client->negotiated_api_version() + kPath;
    curl_easy_setopt(h, CURLOPT_UNIX_SOCKET_PATH, g_socket.c_str());
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  }
  ~Curl() { curl_easy_cleanup(h); }
  void get(benchmark::State& state) {
    body.clear();
    long status = 0;
    if (curl_easy_perform(h) != CURLE_OK || (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status), status != 200))
      state.SkipWithError("curl request failed");
  }
};

void BM_Curl_ListBody(benchmark::State& state) {
  Curl curl;
  for (auto _ : state) {
    curl.get(state);
    benchmark::DoNotOptimize(curl.body.data());
  }
  state.counters["reply_bytes"] = static_cast<double>(curl.body.size());
}

void BM_Curl_ListJson(benchmark::State& state) {
  Curl curl;
  std::size_t count = 0;
  for (auto _ : state) {
    curl.get(state);
    auto list = engine::Json::parse(curl.body);
    count = list.size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["containers"] = static_cast<double>(count);
}

}  // namespace

BENCHMARK(BM_EngineClient_Ping)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EngineClient_ListBody)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Curl_ListBody)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineClient_ListJson)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Curl_ListJson)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  platform::tune_heap();  // as the application does
  benchmark::Initialize(&argc, argv);
  g_socket = bench::docker_socket();
  if (g_socket.empty()) return 1;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int rc = bench::with_containers(g_socket, kContainers, {"true"}, false, [&](const auto& client) {
    g_client = client;
    benchmark::RunSpecifiedBenchmarks();
  });
  benchmark::Shutdown();
  g_client.reset();
  runtime::shutdown();
  curl_global_cleanup();
  return rc;
}
