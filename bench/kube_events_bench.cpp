// A namespace of the stand-in API server holding 50,000 Events (its bulk loader's
// realistic ones): `k8s_watch_events` until the 50,000th record has reached the
// page's channel (each batch turned into the script the shell would evaluate),
// with the core's peak growth of resident memory, against `kubectl get events -n
// NS -w -o json > /dev/null` read to its 50,000th object, in the same run. Needs
// the peers' environment (scripts/peers/start with "kube", source DIR/env). Run
// one benchmark per process (--benchmark_filter) for peaks of their own.
#include "command_call.hpp"
#include "engine_fixture.hpp"
#include "kube_peer.hpp"
#include "process_memory.hpp"
#include "commands/k8s/cluster.hpp"
#include "commands/k8s/event.hpp"
#include "kube/error.hpp"
#include "kube/resource.hpp"
#include "kube/settings.hpp"
#include "platform/heap.hpp"
#include "shell/page_outbox.hpp"
#include "util/http.hpp"

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

extern char** environ;

namespace {

constexpr int kEvents = 50000;
const std::string kNamespace = "bench-events-50k";

std::string g_kubeconfig, g_context, g_control;
std::unique_ptr<bench::Commands> g_commands;

using bench::reset_peak;
using bench::status_kib;

// The watch's page: every batch becomes the shell's script; records are counted by the one key each holds once.
class EventPage : public dispatch::PageTarget {
 public:
  void answer(std::uint64_t, bool ok, dispatch::Json value) override {
    if (ok) return;
    std::lock_guard lock(mutex_);
    failed_ = util::dump_json(value);
    changed_.notify_all();
  }
  void deliver(std::uint32_t id, dispatch::Json payload) override { deliver_text(id, util::dump_json(payload)); }
  void deliver_text(std::uint32_t id, std::string text) override {
    // What the shell adds to the message for the page's outbox: its frame's header.
    std::string header = shell::frame_header(shell::PageFrame::Kind::callback, id, 0, text.size());
    benchmark::DoNotOptimize(header.data());
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(R"("involvedObject":)", at)) != std::string::npos; at += 17) ++n;
    std::lock_guard lock(mutex_);
    records_ += n;
    ++batches_;
    changed_.notify_all();
  }
  void deliver_bytes(std::uint32_t, std::uint32_t, std::string) override {}
  std::string window_label() const override { return "main"; }

  bool wait_records(std::size_t count, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return records_ >= count || !failed_.empty(); }) && records_ >= count;
  }
  std::size_t batches() {
    std::lock_guard lock(mutex_);
    return batches_;
  }
  std::string failure() {
    std::lock_guard lock(mutex_);
    return failed_ + " (" + std::to_string(records_) + " records in " + std::to_string(batches_) + " batches)";
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t records_ = 0, batches_ = 0;
  std::string failed_;
};

std::uint64_t next_call = 1'000'000;

void BM_WatchEventsCommand(benchmark::State& state) {
  long growth = 0;
  std::size_t batches = 0;
  const std::string stop_args = R"({"clusterId":"bench","namespace":")" + kNamespace + R"("})";
  for (auto _ : state) {
    state.PauseTiming();
    reset_peak();
    const long base = status_kib("VmRSS");
    auto page = std::make_shared<EventPage>();
    auto args = util::parse_json(R"({"clusterId":"bench","namespace":")" + kNamespace + R"(","channel":"__CHANNEL__:7"})");
    state.ResumeTiming();
    dispatch::CommandCall c{.name = "k8s_watch_events", .args = std::move(args), .call_id = ++next_call, .page = page};
    dispatch::invoke_handler(g_commands->table, std::move(c));
    if (!page->wait_records(kEvents, std::chrono::seconds(300))) {
      state.SkipWithError(("the events did not come: " + page->failure()).c_str());
      break;
    }
    state.PauseTiming();
    growth = std::max(growth, status_kib("VmHWM") - base);
    batches = page->batches();
    g_commands->call("k8s_stop_watch_events", stop_args);
    state.ResumeTiming();
  }
  state.counters["batches"] = static_cast<double>(batches);
  state.counters["peak_growth_MiB"] = static_cast<double>(growth) / 1024.0;
}

// kubectl's output read here. It prints the listing one page (500 Events) at a time as a List,
// then each change as an object of its own: every Event holds this key once, in either form.
constexpr std::string_view kObjectKey = "\"involvedObject\": {";
void BM_KubectlWatchEvents(benchmark::State& state) {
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
    std::array<const char*, 13> argv{"kubectl", "--kubeconfig", g_kubeconfig.c_str(), "--context", g_context.c_str(), "get",
                                     "events", "-n", kNamespace.c_str(), "-w", "-o", "json", nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "kubectl", &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
      state.SkipWithError("kubectl did not start");
      break;
    }
    int seen = 0;
    std::string tail;
    std::array<char, 65536> buffer;
    for (ssize_t n; seen < kEvents && (n = ::read(out[0], buffer.data(), buffer.size())) > 0;) {
      tail.append(buffer.data(), static_cast<std::size_t>(n));
      std::size_t from = 0;
      for (std::size_t at; (at = tail.find(kObjectKey, from)) != std::string::npos; from = at + kObjectKey.size()) ++seen;
      // A key cut by the read's end is found with the next read.
      tail.erase(0, std::max(from, tail.size() > kObjectKey.size() ? tail.size() - kObjectKey.size() : std::size_t{0}));
    }
    ::kill(pid, SIGTERM);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (seen < kEvents) {
      state.SkipWithError("kubectl's watch ended early");
      break;
    }
  }
}

void control(const std::string& path) {
  util::HttpOptions options;
  options.timeout = std::chrono::seconds(300);
  auto reply = util::http_send({.method = "POST", .url = g_control + path}, options);
  if (reply.status / 100 != 2) throw std::runtime_error(path + " answered " + std::to_string(reply.status) + ": " + reply.body);
}

}  // namespace

BENCHMARK(BM_WatchEventsCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_KubectlWatchEvents)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
  platform::tune_heap();
  benchmark::Initialize(&argc, argv);
  auto peer = bench::kube_peer();
  if (!peer) return 1;
  g_kubeconfig = peer->kubeconfig;
  g_context = peer->context;
  g_control = peer->control;
  g_commands = std::make_unique<bench::Commands>();
  commands::k8s::register_cluster_commands(g_commands->table);
  commands::k8s::register_event_commands(g_commands->table);
  if (!bench::connect_bench_cluster(*g_commands, *peer)) return 1;
  auto client = kube::Client::create(kube::load_client_settings(g_context, g_kubeconfig));
  try {
    bench::run(kube::create(*client, {"", "v1", "namespaces", false}, kube::Scope::cluster(), util::Json{{"metadata", {{"name", kNamespace}}}}));
    control("/load?group=&version=v1&plural=events&namespace=" + kNamespace + "&count=" + std::to_string(kEvents));
  } catch (const kube::KubeError& e) {
    if (e.status() != 409) throw;  // a second run finds them
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_commands.reset();
  runtime::shutdown();
  return 0;
}
