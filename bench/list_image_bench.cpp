// list_image with 500 images on the private dockerd, as the page's call runs
// it (message read, dispatcher, engine client, typed records, each completed,
// answer serialised), against the command's own request over the same socket
// (libcurl, the body only) and against the engine's command-line client
// (`docker images --format json`, a process per run). The images are commits
// of one created container, each with a label of its own, so every one has an
// id and a tag of its own. Needs the peers' environment (scripts/peers/start,
// source DIR/env).
#include "anchors.hpp"
#include "command_call.hpp"
#include "commands/image.hpp"
#include "engine/api/images.hpp"
#include "engine_fixture.hpp"
#include "platform/heap.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kImages = 500;
const std::string kRepo = "tarnowick-bench-image-" + std::to_string(::getpid());

std::string g_socket;
std::unique_ptr<bench::Commands> g_commands;
std::shared_ptr<engine::Client> g_client;

void BM_ListImageCommand(benchmark::State& state) {
  std::size_t bytes = 0;
  bench::Answer last;
  for (auto _ : state) {
    auto answer = g_commands->call("list_image", "{}");
    if (!answer.ok) {
      state.SkipWithError(answer.value().dump().c_str());
      break;
    }
    bytes = answer.script_bytes;
    last = std::move(answer);
  }
  // Read back after the runs: the page's call ends with the text.
  std::size_t count = last.ok ? last.value().size() : 0;
  state.counters["images"] = static_cast<double>(count);
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}

void BM_ListImageCurlRaw(benchmark::State& state) { bench::curl_get(state, g_socket, engine::api::list_images_request()); }

// The command and the raw request in turns (bench::side_by_side).
void BM_ListImageInTurns(benchmark::State& state) {
  bench::side_by_side(state, g_socket, engine::api::list_images_request(),
                      [] { return g_commands->call("list_image", "{}").ok; });
}

void BM_ListImageDockerCli(benchmark::State& state) { bench::docker_cli(state, g_socket, {"images", "--format", "json"}, "images"); }

// Workers that take the next index: commit `container` as kRepo:N with a label N.
boost::asio::awaitable<void> commit_some(std::atomic<int>& next, std::string container) {
  for (int i = next++; i < kImages; i = next++) {
    engine::Request commit{.method = engine::Method::post, .path = "/commit"};
    commit.query = {{"container", container}, {"repo", kRepo}, {"tag", std::to_string(i)},
                    {"changes", "LABEL tarnowick.bench.n=" + std::to_string(i)}};
    co_await g_client->json(std::move(commit));
    if (i % 100 == 99) std::fprintf(stderr, "committed %d images\n", i + 1);
  }
}

boost::asio::awaitable<void> remove_some(std::atomic<int>& next) {
  for (int i = next++; i < kImages; i = next++) {
    engine::Request remove{.method = engine::Method::delete_,
                           .path = engine::path({"images", kRepo + ":" + std::to_string(i)})};
    remove.query = {{"force", "1"}};
    try {
      co_await g_client->send(std::move(remove));
    } catch (...) {
    }
  }
}

void each(bool create, const std::string& container) {
  std::atomic<int> next{0};
  std::vector<std::future<void>> workers;
  for (int w = 0; w < 8; ++w)
    workers.push_back(boost::asio::co_spawn(runtime::io(), create ? commit_some(next, container) : remove_some(next),
                                            boost::asio::use_future));
  for (auto& w : workers) w.get();
}

}  // namespace

BENCHMARK(BM_ListImageCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListImageCurlRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListImageInTurns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListImageDockerCli)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  platform::tune_heap();  // as the application does
  benchmark::Initialize(&argc, argv);
  g_socket = bench::docker_socket();
  if (g_socket.empty()) return 1;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int rc = bench::with_containers(g_socket, 1, {"true"}, false, [&](const auto& client) {
    g_client = client;
    // The set's label is this process's, so it finds the one container made above.
    auto ids = bench::ContainerSet{.client = client}.ids();
    try {
      each(true, ids.at(0));
      g_commands = std::make_unique<bench::Commands>();
      commands::register_image_commands(g_commands->table);
      bench::run(state::set_current_client(*g_commands->app, state::LocalClient{"LOCALHOST", g_socket}));
      benchmark::RunSpecifiedBenchmarks();
    } catch (const engine::EngineError& e) {
      std::fprintf(stderr, "engine: %s\n", e.what());
    }
    each(false, {});
    std::fprintf(stderr, "removed the images\n");
  });
  benchmark::Shutdown();
  g_commands.reset();
  g_client.reset();
  runtime::shutdown();
  curl_global_cleanup();
  return rc;
}
