// list_networks with 200 networks and list_volumes with 2,000 volumes on the
// private dockerd, as the page's call runs them (message read, dispatcher,
// engine client, typed records, answer serialised), against the raw request
// over the same socket (libcurl, the body only) and the engine's command-line
// client (`docker network ls` / `docker volume ls --format json`, a process
// per run). The networks get small explicit subnets inside the slot's pool,
// which holds only 128 networks of its own size. Needs the peers' environment
// (scripts/peers/start, source DIR/env).
#include "anchors.hpp"
#include "command_call.hpp"
#include "commands/network.hpp"
#include "commands/volume.hpp"
#include "engine/model_reply.hpp"
#include "engine/models/volumes.hpp"
#include "engine_fixture.hpp"
#include "platform/heap.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kNetworks = 200;
constexpr int kVolumes = 2000;

std::string g_socket;
std::unique_ptr<bench::Commands> g_commands;
std::shared_ptr<engine::Client> g_client;
const std::string kPrefix = "bench-vn-" + std::to_string(::getpid());

void command(benchmark::State& state, const char* name) {
  bench::Answer last;
  for (auto _ : state) {
    auto answer = g_commands->call(name, "{}");
    if (!answer.ok) {
      state.SkipWithError(answer.value().dump().c_str());
      break;
    }
    last = std::move(answer);
  }
  // Read back after the runs: the page's call ends with the text.
  std::size_t count = last.ok ? last.value().size() : 0;
  state.counters["items"] = static_cast<double>(count);
}

// The same request by our engine client alone (body only, connection kept): what the
// command adds beyond the client, and the client beyond libcurl.
void client_get(benchmark::State& state, const char* path) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    engine::Request request{.path = path};
    bytes = bench::run(g_client->request(std::move(request))).body.size();
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}

// The command and the raw request in turns (bench::side_by_side).
void turns(benchmark::State& state, const char* name, const char* path) {
  engine::Request raw{.path = path};
  bench::side_by_side(state, g_socket, raw, [&] { return g_commands->call(name, "{}").ok; });
}

// Our client's request alone and the raw request in turns.
void client_turns(benchmark::State& state, const char* path) {
  engine::Request raw{.path = path};
  bench::side_by_side(state, g_socket, raw, [&] {
    engine::Request request{.path = path};
    return !bench::run(g_client->request(std::move(request))).body.empty();
  });
}

// The ping every hand-out of the client makes, and the raw request in turns.
void BM_PingInTurns(benchmark::State& state) {
  engine::Request raw{.path = "/networks"};
  bench::side_by_side(state, g_socket, raw, [&] {
    bench::run(g_client->ping());
    return true;
  });
}

void BM_ListNetworksCommand(benchmark::State& s) { command(s, "list_networks"); }
void BM_ListNetworksClientInTurns(benchmark::State& s) { client_turns(s, "/networks"); }
void BM_RunningContainersClientInTurns(benchmark::State& s) { client_turns(s, "/containers/json"); }
void BM_ListNetworksInTurns(benchmark::State& s) { turns(s, "list_networks", "/networks"); }
void BM_ListNetworksClientRaw(benchmark::State& s) { client_get(s, "/networks"); }
void BM_ListNetworksCurlRaw(benchmark::State& s) { bench::curl_get(s, g_socket, {.path = "/networks"}); }
void BM_ListNetworksDockerCli(benchmark::State& s) { bench::docker_cli(s, g_socket, {"network", "ls", "--format", "json"}); }
void BM_ListVolumesCommand(benchmark::State& s) { command(s, "list_volumes"); }
void BM_ListVolumesInTurns(benchmark::State& s) { turns(s, "list_volumes", "/volumes"); }
void BM_ListVolumesClientInTurns(benchmark::State& s) { client_turns(s, "/volumes"); }
void BM_ListVolumesClientRaw(benchmark::State& s) { client_get(s, "/volumes"); }

// The processor's part of the call on one reply fetched once: read into the records,
// written to the answer's text, put into the script the page is sent.
void BM_ListVolumesReadWrite(benchmark::State& state) {
  engine::Request request{.path = "/volumes"};
  auto body = bench::run(g_client->request(std::move(request))).body;
  std::size_t script = 0;
  for (auto _ : state) {
    auto list = engine::read_body<engine::VolumeListResponse>(body);
    std::string text;
    json_codec::write_text(text, list.Volumes);
    script = shell::frame_header(shell::PageFrame::Kind::answer, 1, 0, text.size()).size() + text.size();
  }
  state.counters["reply_bytes"] = static_cast<double>(body.size());
  state.counters["script_bytes"] = static_cast<double>(script);
}
void BM_ListVolumesCurlRaw(benchmark::State& s) { bench::curl_get(s, g_socket, {.path = "/volumes"}); }
void BM_ListVolumesDockerCli(benchmark::State& s) { bench::docker_cli(s, g_socket, {"volume", "ls", "--format", "json"}); }

// "10.N" of the slot, from the default bridge's subnet.
std::string slot_net() {
  auto bridge = bench::run(g_client->json({.path = "/networks/bridge"}));
  std::string subnet = bridge["IPAM"]["Config"][0]["Subnet"];
  return subnet.substr(0, subnet.find('.', subnet.find('.') + 1));
}

// Each worker takes the next index; names and subnets come from it.
boost::asio::awaitable<void> make_some(std::atomic<int>& next, int count, bool networks, std::string net) {
  for (int i = next++; i < count; i = next++) {
    std::string name = kPrefix + "-" + std::to_string(i);
    engine::Json body{{"Name", name}};
    if (networks) {
      // /28 pools from 10.N.200.0 on: 16 a /24.
      std::string subnet = net + "." + std::to_string(200 + i / 16) + "." + std::to_string((i % 16) * 16) + "/28";
      body["IPAM"] = {{"Config", engine::Json::array({{{"Subnet", subnet}}})}};
    }
    engine::Request create{.method = engine::Method::post, .path = networks ? "/networks/create" : "/volumes/create",
                           .body = std::move(body)};
    co_await g_client->json(std::move(create));
  }
}

boost::asio::awaitable<void> remove_some(std::atomic<int>& next, int count, bool networks) {
  for (int i = next++; i < count; i = next++) {
    engine::Request remove{.method = engine::Method::delete_,
                           .path = engine::path({networks ? "networks" : "volumes", kPrefix + "-" + std::to_string(i)})};
    try {
      co_await g_client->send(std::move(remove));
    } catch (...) {
    }
  }
}

void each(int count, bool networks, bool create, const std::string& net = {}) {
  std::atomic<int> next{0};
  std::vector<std::future<void>> workers;
  for (int w = 0; w < 8; ++w)
    workers.push_back(boost::asio::co_spawn(runtime::io(), create ? make_some(next, count, networks, net) : remove_some(next, count, networks),
                                            boost::asio::use_future));
  for (auto& w : workers) w.get();
}

}  // namespace

BENCHMARK(BM_ListNetworksCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListNetworksClientRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListNetworksCurlRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListNetworksInTurns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListNetworksClientInTurns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunningContainersClientInTurns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PingInTurns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListNetworksDockerCli)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListVolumesCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListVolumesClientRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListVolumesCurlRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListVolumesReadWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListVolumesInTurns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListVolumesClientInTurns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListVolumesDockerCli)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  platform::tune_heap();  // as the application does
  benchmark::Initialize(&argc, argv);
  g_socket = bench::docker_socket();
  if (g_socket.empty()) return 1;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  g_client = engine::Client::open(g_socket);
  int rc = 0;
  try {
    each(kNetworks, true, true, slot_net());
    each(kVolumes, false, true);
    g_commands = std::make_unique<bench::Commands>();
    commands::register_network_commands(g_commands->table);
    commands::register_volume_commands(g_commands->table);
    bench::run(state::set_current_client(*g_commands->app, state::LocalClient{"LOCALHOST", g_socket}));
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "setting up failed: %s\n", e.what());
    rc = 1;
  }
  each(kNetworks, true, false);
  each(kVolumes, false, false);
  benchmark::Shutdown();
  g_commands.reset();
  g_client.reset();
  runtime::shutdown();
  curl_global_cleanup();
  return rc;
}
