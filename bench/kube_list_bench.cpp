// 20,000 pods in one namespace of the stand-in API server: the overview command as
// the page calls it, the page's live list feed until the whole list has reached the
// page, and the client's typed pod list, against kubectl reading the same list
// (`kubectl get pods -n NS -o json`, default paging, output to /dev/null) in the same
// run. Needs the peers' environment (scripts/peers/start, source DIR/env).
#include "command_call.hpp"
#include "kubectl_run.hpp"
#include "engine_fixture.hpp"
#include "kube_peer.hpp"
#include "process_memory.hpp"
#include "commands/k8s/cluster.hpp"
#include "commands/k8s/overview.hpp"
#include "commands/k8s/watch.hpp"
#include "kube/models.hpp"
#include "kube/resource.hpp"
#include "kube/settings.hpp"
#include "kube/typed_list.hpp"
#include "platform/heap.hpp"
#include "shell/page_outbox.hpp"
#include "util/http.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kPods = 20000;
const std::string kNamespace = "bench-pods";
const kube::Kind kPodKind{"", "v1", "pods", true};

std::string g_kubeconfig, g_context;
std::shared_ptr<kube::Client> g_client;
std::unique_ptr<bench::Commands> g_commands;

// The namespace and its pods, put in place by the stand-in's bulk loader (a second run finds them).
void ensure_pods() {
  try {
    bench::run(kube::create(*g_client, {"", "v1", "namespaces", false}, kube::Scope::cluster(), util::Json{{"metadata", {{"name", kNamespace}}}}));
  } catch (const kube::KubeError& e) {
    if (e.status() != 409) throw;
  }
  kube::ListOptions one;
  one.limit = 1;
  auto page = bench::run(kube::list_page(*g_client, kPodKind, kube::Scope::in(kNamespace), one));
  auto remaining = page["metadata"].value("remainingItemCount", 0);
  if (!page["items"].empty() && remaining + 1 >= kPods) return;
  const char* control = std::getenv("TARNOWICK_TEST_KUBE_CONTROL");
  if (!control) throw std::runtime_error("TARNOWICK_TEST_KUBE_CONTROL is not set");
  util::HttpRequest load{.method = "POST",
                         .url = std::string(control) + "/load?group=&version=v1&plural=pods&namespace=" + kNamespace +
                                "&count=" + std::to_string(kPods)};
  util::HttpOptions options;
  options.timeout = std::chrono::seconds(120);
  auto reply = util::http_send(load, options);
  if (reply.status != 200) throw std::runtime_error("the bulk loader answered " + std::to_string(reply.status) + ": " + reply.body);
}

void BM_OverviewCommand(benchmark::State& state) {
  const std::string args = R"({"clusterId":"bench","namespace":")" + kNamespace + R"("})";
  std::int64_t pods = 0;
  for (auto _ : state) {
    auto answer = g_commands->call("k8s_get_overview", args);
    if (!answer.ok) {
      state.SkipWithError(answer.value().dump().c_str());
      break;
    }
    pods = answer.value()["podCount"]["total"].get<std::int64_t>();
  }
  state.counters["pods"] = static_cast<double>(pods);
}

// A page of the feed: each delivery becomes the script the shell would evaluate
// in the web view (a value the core built is written to text first, as the
// shell does), until the list's last page has been handed over.
class FeedPage : public dispatch::PageTarget {
 public:
  void answer(std::uint64_t, bool ok, dispatch::Json value) override {
    if (!ok) fail("k8s_watch_objects failed: " + util::dump_json(value));
  }
  void deliver(std::uint32_t id, dispatch::Json payload) override { deliver_text(id, util::dump_json(payload)); }
  // The list comes in pages: the scripts of all of them, up to the one marked last.
  void deliver_text(std::uint32_t id, std::string json_text) override {
    if (first_) return;
    // What the shell adds to the message for the page's outbox: its frame's header.
    std::string header = shell::frame_header(shell::PageFrame::Kind::callback, id, 0, json_text.size());
    benchmark::DoNotOptimize(header.data());
    bytes_ += header.size() + json_text.size();
    if (json_text.find(R"(,"last":true}})") == std::string::npos) return;
    first_ = true;
    listed_.set_value(bytes_);
  }
  void deliver_bytes(std::uint32_t, std::uint32_t, std::string) override {}
  std::string window_label() const override { return "main"; }
  // The size of the first message's script, once it has been delivered.
  std::future<std::size_t> listed() { return listed_.get_future(); }

 private:
  void fail(const std::string& why) {
    if (first_) return;
    first_ = true;
    listed_.set_exception(std::make_exception_ptr(std::runtime_error(why)));
  }
  std::atomic<bool> first_{false};
  std::size_t bytes_ = 0;
  std::promise<std::size_t> listed_;
};

void BM_ListFeed(benchmark::State& state) {
  const std::string target = R"({"group":"","version":"v1","plural":"pods","namespaced":true,"namespace":")" + kNamespace + R"("})";
  std::size_t script_bytes = 0;
  std::uint64_t call_id = 1'000'000;
  for (auto _ : state) {
    auto page = std::make_shared<FeedPage>();
    auto listed = page->listed();
    const std::string watch_id = "bench-feed-" + std::to_string(call_id);
    auto args = util::parse_json(R"({"clusterId":"bench","watchId":")" + watch_id + R"(","target":)" + target +
                                 R"(,"channel":"__CHANNEL__:7"})");
    dispatch::CommandCall c{.name = "k8s_watch_objects", .args = std::move(args), .call_id = ++call_id, .page = page};
    dispatch::invoke_handler(g_commands->table, std::move(c));
    try {
      script_bytes = listed.get();
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
    state.PauseTiming();
    g_commands->call("k8s_stop_watch_objects", R"({"watchId":")" + watch_id + R"("})");
    state.ResumeTiming();
  }
  state.counters["script_MiB"] = static_cast<double>(script_bytes) / (1024.0 * 1024.0);
}

void BM_TypedPodList(benchmark::State& state) {
  std::size_t pods = 0;
  for (auto _ : state) {
    // Pages of 500, as kubectl reads them.
    kube::ListOptions paged;
    paged.limit = 500;
    auto typed = bench::run(kube::list_typed<kube::models::Pod>(*g_client, kPodKind, kube::Scope::in(kNamespace), paged));
    pods = typed.items.size();
    benchmark::DoNotOptimize(typed.items.data());
  }
  state.counters["pods"] = static_cast<double>(pods);
}

void BM_Kubectl(benchmark::State& state) {
  bench::measure_kubectl_get_pods(state, g_kubeconfig, g_context, kNamespace);
}

}  // namespace

BENCHMARK(BM_OverviewCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListFeed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TypedPodList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Kubectl)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  platform::tune_heap();
  benchmark::Initialize(&argc, argv);
  auto peer = bench::kube_peer();
  if (!peer) return 1;
  g_kubeconfig = peer->kubeconfig;
  g_context = peer->context;
  g_client = kube::Client::create(kube::load_client_settings(g_context, g_kubeconfig));
  ensure_pods();
  g_commands = std::make_unique<bench::Commands>();
  commands::k8s::register_cluster_commands(g_commands->table);
  commands::k8s::register_overview_commands(g_commands->table);
  commands::k8s::register_watch_commands(g_commands->table);
  if (!bench::connect_bench_cluster(*g_commands, *peer)) return 1;
  // What the process holds before any list is read (libraries, runtime, the connected client).
  bench::print_peak_resident("resident set before the lists");
  benchmark::RunSpecifiedBenchmarks();
  // The core's peak resident set, to set beside kubectl's.
  bench::print_peak_resident("peak resident set");
  benchmark::Shutdown();
  g_commands.reset();
  g_client.reset();
  runtime::shutdown();
  return 0;
}
