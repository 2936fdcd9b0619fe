// Pods of 3.5 KB each in one namespace of the stand-in API server (10,000 and
// 50,000, put in place by its bulk loader): `k8s_list_pods` as the page calls
// it and the Pods page's live list feed (view "pod") until its last page, each
// with the core's peak growth of resident memory, against kubectl reading the
// same list (`kubectl get pods -n NS -o json > /dev/null`) in the same run; and
// the feed of the 50,000 while the stand-in changes 500 pods a second for 60 s,
// with the core's processor time against `kubectl get pods -n NS -w -o json >
// /dev/null` over the same changes. Needs the peers' environment
// (scripts/peers/start with "kube", source DIR/env). Run one benchmark per
// process (--benchmark_filter) for peaks of their own.
#include "command_call.hpp"
#include "kubectl_run.hpp"
#include "engine_fixture.hpp"
#include "kube_peer.hpp"
#include "kube/error.hpp"
#include "commands/k8s/cluster.hpp"
#include "commands/k8s/pod.hpp"
#include "commands/k8s/watch.hpp"
#include "kube/resource.hpp"
#include "kube/settings.hpp"
#include "platform/heap.hpp"
#include "shell/page_outbox.hpp"
#include "util/http.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
const kube::Kind kPodKind{"", "v1", "pods", true};
constexpr int kChangesPerSecond = 500;
constexpr int kChangeSeconds = 60;

std::string g_kubeconfig, g_context, g_control;
std::shared_ptr<kube::Client> g_client;
std::unique_ptr<bench::Commands> g_commands;

std::string namespace_of(int pods) { return "bench-pods-" + std::to_string(pods / 1000) + "k"; }

// A pod as a real cluster sends one of a deployment's: about 3.5 KB of JSON once the server has named it.
util::Json pod_template() {
  auto pod = util::Json::parse(R"({
    "metadata": {"labels": {"app": "shop", "pod-template-hash": "5d8f7c9b4", "tier": "web"},
      "annotations": {"kubectl.kubernetes.io/restartedAt": "2024-06-01T00:00:00Z", "prometheus.io/scrape": "true"},
      "ownerReferences": [{"apiVersion": "apps/v1", "kind": "ReplicaSet", "name": "shop-5d8f7c9b4",
        "uid": "9a7e0c7e-36d5-4d0b-9c1e-6b4b2f0f6c11", "controller": true, "blockOwnerDeletion": true}]},
    "spec": {"nodeName": "twk-stand-agent-0", "serviceAccountName": "default", "restartPolicy": "Always",
      "terminationGracePeriodSeconds": 30, "dnsPolicy": "ClusterFirst", "schedulerName": "default-scheduler",
      "containers": [{"name": "app", "image": "registry.example/shop/app:1.27.3", "imagePullPolicy": "IfNotPresent",
        "ports": [{"containerPort": 8080, "name": "http", "protocol": "TCP"}, {"containerPort": 9090, "name": "metrics", "protocol": "TCP"}],
        "env": [{"name": "MODE", "value": "production"}, {"name": "POD_IP", "valueFrom": {"fieldRef": {"fieldPath": "status.podIP"}}}],
        "resources": {"requests": {"cpu": "100m", "memory": "64Mi"}, "limits": {"cpu": "200m", "memory": "128Mi"}},
        "volumeMounts": [{"name": "config", "mountPath": "/etc/shop", "readOnly": true},
                         {"name": "kube-api-access", "mountPath": "/var/run/secrets/kubernetes.io/serviceaccount", "readOnly": true}],
        "readinessProbe": {"httpGet": {"path": "/ready", "port": 8080, "scheme": "HTTP"}, "periodSeconds": 10, "timeoutSeconds": 1,
                           "successThreshold": 1, "failureThreshold": 3},
        "terminationMessagePath": "/dev/termination-log", "terminationMessagePolicy": "File"}],
      "volumes": [{"name": "config", "configMap": {"name": "shop-config", "defaultMode": 420}},
                  {"name": "kube-api-access", "projected": {"defaultMode": 420, "sources": [{"serviceAccountToken": {"expirationSeconds": 3607, "path": "token"}}]}}],
      "tolerations": [{"key": "node.kubernetes.io/not-ready", "operator": "Exists", "effect": "NoExecute", "tolerationSeconds": 300},
                      {"key": "node.kubernetes.io/unreachable", "operator": "Exists", "effect": "NoExecute", "tolerationSeconds": 300}]},
    "status": {"phase": "Running", "hostIP": "10.89.0.3", "podIP": "10.42.7.19", "podIPs": [{"ip": "10.42.7.19"}],
      "qosClass": "Burstable", "startTime": "2024-06-01T00:00:00Z",
      "conditions": [{"type": "Initialized", "status": "True", "lastTransitionTime": "2024-06-01T00:00:00Z"},
                     {"type": "Ready", "status": "True", "lastTransitionTime": "2024-06-01T00:00:05Z"},
                     {"type": "ContainersReady", "status": "True", "lastTransitionTime": "2024-06-01T00:00:05Z"},
                     {"type": "PodScheduled", "status": "True", "lastTransitionTime": "2024-06-01T00:00:00Z"}],
      "containerStatuses": [{"name": "app", "ready": true, "started": true, "restartCount": 0,
        "image": "registry.example/shop/app:1.27.3", "imageID": "registry.example/shop/app@sha256:4b2c7a1f0e9d8c7b6a5f4e3d2c1b0a9f8e7d6c5b4a3f2e1d0c9b8a7f6e5d4c3b",
        "containerID": "containerd://8c1d5e7f9a2b4c6d8e0f1a3b5c7d9e1f3a5b7c9d1e3f5a7b9c1d3e5f7a9b1c3d",
        "state": {"running": {"startedAt": "2024-06-01T00:00:03Z"}}, "lastState": {}}]}})");
  // What `kubectl apply` leaves on every object it made.
  pod["metadata"]["annotations"]["kubectl.kubernetes.io/last-applied-configuration"] = std::string(600, 'x');
  return pod;
}

util::HttpResponse control(const std::string& path, const std::string& body = {}) {
  // A body goes through curl: the HTTP helper of the core sends none.
  if (!body.empty()) {
    const std::string file = "/tmp/kube-pods-bench-template.json";
    std::ofstream(file) << body;
    const std::string cmd = "curl -sS -f -X POST -H 'Content-Type: application/json' --data-binary @" + file + " '" + g_control + path + "' > /dev/null";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error(path + " failed");
    return {};
  }
  util::HttpOptions options;
  options.timeout = std::chrono::seconds(300);
  auto reply = util::http_send({.method = "POST", .url = g_control + path}, options);
  if (reply.status / 100 != 2) throw std::runtime_error(path + " answered " + std::to_string(reply.status) + ": " + reply.body);
  return reply;
}

// The namespace and its pods (a second run finds them).
void ensure_pods(int pods) {
  const auto ns = namespace_of(pods);
  kube::ListOptions one;
  one.limit = 1;
  try {
    auto page = bench::run(kube::list_page(*g_client, kPodKind, kube::Scope::in(ns), one));
    if (!page["items"].empty() && page["metadata"].value("remainingItemCount", 0) + 1 >= pods) return;
  } catch (const kube::KubeError&) {
  }
  control("/load?group=&version=v1&plural=pods&namespace=" + ns + "&count=" + std::to_string(pods) + "&prefix=shop-5d8f7c9b4-",
          util::dump_json(pod_template()));
}

// The list's JSON as the server writes it, uncompressed.
std::size_t list_bytes(int pods) {
  static std::map<int, std::size_t> known;
  if (auto it = known.find(pods); it != known.end()) return it->second;
  kube::Request r{.path = kube::collection_path(kPodKind, kube::Scope::in(namespace_of(pods)))};
  auto reply = bench::run(g_client->request(std::move(r)));
  return known[pods] = reply.body.size();
}

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string key = std::string(field) + ":";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return 0;
}
// The peak resident set starts again from what is resident now (Linux: 5 to clear_refs).
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double cpu_seconds(const struct rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_ListPodsCommand(benchmark::State& state) {
  const int pods = static_cast<int>(state.range(0));
  const std::string args = R"({"clusterId":"bench","namespace":")" + namespace_of(pods) + R"("})";
  long growth = 0;
  std::size_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    reset_peak();
    const long base = status_kib("VmRSS");
    state.ResumeTiming();
    auto answer = g_commands->call("k8s_list_pods", args);
    state.PauseTiming();
    growth = std::max(growth, status_kib("VmHWM") - base);
    if (!answer.ok) {
      state.SkipWithError(answer.text.c_str());
      break;
    }
    rows = static_cast<std::size_t>(std::count(answer.text.begin(), answer.text.end(), '{') > 0 ? pods : 0);
    state.ResumeTiming();
  }
  const double list_mib = static_cast<double>(list_bytes(pods)) / (1 << 20);
  state.counters["pods"] = static_cast<double>(rows);
  state.counters["list_MiB"] = list_mib;
  state.counters["peak_growth_MiB"] = static_cast<double>(growth) / 1024.0;
  state.counters["growth_per_list"] = static_cast<double>(growth) / 1024.0 / list_mib;
}

// The feed's page: each message becomes the script the shell would evaluate, until the list's last page;
// then each batch of changes is timed against when the server made its last change.
class FeedPage : public dispatch::PageTarget {
 public:
  void answer(std::uint64_t, bool ok, dispatch::Json value) override {
    if (!ok) fail("k8s_watch_objects failed: " + util::dump_json(value));
  }
  void deliver(std::uint32_t id, dispatch::Json payload) override { deliver_text(id, util::dump_json(payload)); }
  void deliver_text(std::uint32_t id, std::string text) override {
    // What the shell adds to the message for the page's outbox: its frame's header.
    std::string header = shell::frame_header(shell::PageFrame::Kind::callback, id, 0, text.size());
    benchmark::DoNotOptimize(header.data());
    std::lock_guard lock(mutex_);
    bytes_ += header.size() + text.size();
    if (text.find(R"({"type":"listed")") != std::string::npos) {
      ++pages_;
      if (text.find(R"(,"last":true}})") != std::string::npos) listed_ = true;
    } else if (text.find(R"({"type":"events")") != std::string::npos) {
      ++batches_;
      // The objects' versions: the last one says how far the server's changes have come.
      std::uint64_t newest = 0;
      for (std::size_t at = 0; (at = text.find(R"("resourceVersion":")", at)) != std::string::npos;) {
        at += 19;
        newest = std::max<std::uint64_t>(newest, std::strtoull(text.c_str() + at, nullptr, 10));
        ++changes_;
      }
      if (newest) arrivals_.emplace_back(Clock::now(), newest);
    } else if (text.find(R"({"type":"error")") != std::string::npos) {
      failed_ = text;
    }
    changed_.notify_all();
  }
  void deliver_bytes(std::uint32_t, std::uint32_t, std::string) override {}
  std::string window_label() const override { return "main"; }

  bool wait_listed(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return listed_ || !failed_.empty(); }) && listed_;
  }
  bool wait_changes(std::size_t count, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return changes_ >= count || !failed_.empty(); }) && changes_ >= count;
  }
  std::size_t bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }
  std::size_t pages() {
    std::lock_guard lock(mutex_);
    return pages_;
  }
  std::size_t batches() {
    std::lock_guard lock(mutex_);
    return batches_;
  }
  std::vector<std::pair<Clock::time_point, std::uint64_t>> arrivals() {
    std::lock_guard lock(mutex_);
    return arrivals_;
  }
  std::string failure() {
    std::lock_guard lock(mutex_);
    return failed_ + " (" + std::to_string(changes_) + " changes in " + std::to_string(batches_) + " batches, " + std::to_string(pages_) + " pages)";
  }

 private:
  void fail(const std::string& why) {
    std::lock_guard lock(mutex_);
    failed_ = why;
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t bytes_ = 0, pages_ = 0, batches_ = 0, changes_ = 0;
  bool listed_ = false;
  std::string failed_;
  std::vector<std::pair<Clock::time_point, std::uint64_t>> arrivals_;
};

std::uint64_t next_call = 1'000'000;

std::shared_ptr<FeedPage> start_feed(const std::string& watch_id, int pods) {
  auto page = std::make_shared<FeedPage>();
  const std::string target = R"({"group":"","version":"v1","plural":"pods","namespaced":true,"namespace":")" + namespace_of(pods) +
                             R"(","view":"pod"})";
  auto args = util::parse_json(R"({"clusterId":"bench","watchId":")" + watch_id + R"(","target":)" + target + R"(,"channel":"__CHANNEL__:7"})");
  dispatch::CommandCall c{.name = "k8s_watch_objects", .args = std::move(args), .call_id = ++next_call, .page = page};
  dispatch::invoke_handler(g_commands->table, std::move(c));
  return page;
}

void stop_feed(const std::string& watch_id) { g_commands->call("k8s_stop_watch_objects", R"({"watchId":")" + watch_id + R"("})"); }

void BM_PodFeed(benchmark::State& state) {
  const int pods = static_cast<int>(state.range(0));
  long growth = 0;
  std::size_t bytes = 0, pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    reset_peak();
    const long base = status_kib("VmRSS");
    const std::string watch_id = "bench-feed-" + std::to_string(next_call);
    state.ResumeTiming();
    auto page = start_feed(watch_id, pods);
    if (!page->wait_listed(std::chrono::seconds(300))) {
      state.SkipWithError(("the list did not come: " + page->failure()).c_str());
      break;
    }
    state.PauseTiming();
    growth = std::max(growth, status_kib("VmHWM") - base);
    bytes = page->bytes();
    pages = page->pages();
    stop_feed(watch_id);
    state.ResumeTiming();
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["script_MiB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["peak_growth_MiB"] = static_cast<double>(growth) / 1024.0;
}

void BM_Kubectl(benchmark::State& state) {
  const auto ns = namespace_of(static_cast<int>(state.range(0)));
  bench::measure_kubectl_get_pods(state, g_kubeconfig, g_context, ns);
}

// 500 changes a second for 60 s made by the stand-in; from the answer, the version the first change will have.
std::uint64_t generate_changes(int pods) {
  auto reply = control("/generate?group=&version=v1&plural=pods&namespace=" + namespace_of(pods) + "&count=" +
                       std::to_string(kChangesPerSecond * kChangeSeconds) + "&rate=" + std::to_string(kChangesPerSecond));
  return std::strtoull(util::parse_json(reply.body)["from"].get<std::string>().c_str(), nullptr, 10) + 1;
}

// The list GETs (no watch) of the namespace in the request log.
std::size_t lists_logged(const std::string& ns) {
  auto reply = util::http_send({.method = "GET", .url = g_control + "/requests"});
  std::size_t n = 0;
  const std::string path = "/api/v1/namespaces/" + ns + "/pods";
  for (const auto& r : util::parse_json(reply.body)) {
    const auto target = r["target"].get<std::string>();
    if (target.rfind(path, 0) == 0 && (target.size() == path.size() || target[path.size()] == '?') && target.find("watch=") == std::string::npos) ++n;
  }
  return n;
}

void BM_FeedWatch(benchmark::State& state) {
  const int pods = static_cast<int>(state.range(0));
  const auto total = static_cast<std::size_t>(kChangesPerSecond * kChangeSeconds);
  double cpu = 0, worst_ms = 0, median_ms = 0;
  std::size_t batches = 0, relists = 0;
  for (auto _ : state) {
    const std::string watch_id = "bench-watch-" + std::to_string(next_call);
    auto page = start_feed(watch_id, pods);
    if (!page->wait_listed(std::chrono::seconds(300))) {
      state.SkipWithError(("the list did not come: " + page->failure()).c_str());
      break;
    }
    const std::size_t lists_before = lists_logged(namespace_of(pods));
    struct rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    const auto started = Clock::now();
    const std::uint64_t first = generate_changes(pods);
    if (!page->wait_changes(total, std::chrono::seconds(kChangeSeconds + 60))) {
      state.SkipWithError(("not every change came: " + page->failure()).c_str());
      break;
    }
    struct rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    cpu = cpu_seconds(after) - cpu_seconds(before);
    relists = lists_logged(namespace_of(pods)) - lists_before;
    // The server makes change i at about `started` + i / rate: how long after it was each batch's last change here?
    std::vector<double> delays;
    for (const auto& [when, version] : page->arrivals()) {
      const double made = static_cast<double>(version - first) / kChangesPerSecond;
      delays.push_back(std::chrono::duration<double>(when - started).count() * 1000.0 - made * 1000.0);
    }
    std::sort(delays.begin(), delays.end());
    if (!delays.empty()) {
      worst_ms = delays.back();
      median_ms = delays[delays.size() / 2];
    }
    batches = page->batches();
    stop_feed(watch_id);
  }
  state.counters["core_cpu_s"] = cpu;
  state.counters["batches"] = static_cast<double>(batches);
  state.counters["delay_median_ms"] = median_ms;
  state.counters["delay_worst_ms"] = worst_ms;
  state.counters["second_lists"] = static_cast<double>(relists);
}

// The processor time of a running process so far (user and system), from /proc.
double process_cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the command's name in parentheses: utime and stime are the 12th and 13th of them.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 1; i <= 13 && rest >> field; ++i)
    if (i >= 12) ticks += std::stod(field);
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Watches of the namespace's pods opened by kubectl, in the request log.
std::size_t kubectl_watches(const std::string& ns) {
  auto reply = util::http_send({.method = "GET", .url = g_control + "/requests"});
  std::size_t n = 0;
  for (const auto& r : util::parse_json(reply.body))
    if (r["target"].get<std::string>().rfind("/api/v1/namespaces/" + ns + "/pods?", 0) == 0 &&
        r["target"].get<std::string>().find("watch=") != std::string::npos && r["userAgent"].get<std::string>().rfind("kubectl", 0) == 0)
      ++n;
  return n;
}

// kubectl's watch of the same changes, its output to /dev/null: its processor time over the changes
// (its first list of every pod, before the watch opens, left out).
void BM_KubectlWatch(benchmark::State& state) {
  const int pods = static_cast<int>(state.range(0));
  const auto ns = namespace_of(pods);
  double cpu = 0;
  std::size_t changes = 0;
  for (auto _ : state) {
    const std::size_t watches = kubectl_watches(ns);
    // Its output is counted (each object ends with a line holding only "}"), not kept.
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
      state.SkipWithError("pipe failed");
      break;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::array<const char*, 12> argv{"kubectl", "--kubeconfig", g_kubeconfig.c_str(), "--context", g_context.c_str(), "get", "pods",
                                     "-n", ns.c_str(), "-w", "-o", "json"};
    std::vector<char*> args;
    for (const char* a : argv) args.push_back(const_cast<char*>(a));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "kubectl", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
      state.SkipWithError("kubectl did not start");
      break;
    }
    std::atomic<std::size_t> objects{0};
    std::thread reader([fd = out[0], &objects] {
      std::string tail;
      std::array<char, 65536> buffer;
      for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
        tail.append(buffer.data(), static_cast<std::size_t>(n));
        std::size_t at = 0;
        for (std::size_t found; (found = tail.find("\n}\n", at)) != std::string::npos; at = found + 3) ++objects;
        tail.erase(0, at);
      }
    });
    // Its list of every pod comes first; the changes start once its watch is open.
    const auto deadline = Clock::now() + std::chrono::seconds(600);
    while (kubectl_watches(ns) == watches && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double listed = process_cpu_seconds(pid);
    const std::size_t before = objects;
    generate_changes(pods);
    const std::size_t total = static_cast<std::size_t>(kChangesPerSecond * kChangeSeconds);
    const auto until = Clock::now() + std::chrono::seconds(kChangeSeconds + 120);
    while (objects - before < total && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cpu = process_cpu_seconds(pid) - listed;
    changes = objects - before;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    reader.join();
    ::close(out[0]);
  }
  state.counters["kubectl_cpu_s"] = cpu;
  state.counters["changes_seen"] = static_cast<double>(changes);
}

}  // namespace

BENCHMARK(BM_ListPodsCommand)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Kubectl)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PodFeed)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FeedWatch)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_KubectlWatch)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
  platform::tune_heap();
  benchmark::Initialize(&argc, argv);
  auto peer = bench::kube_peer();
  if (!peer) return 1;
  g_kubeconfig = peer->kubeconfig;
  g_context = peer->context;
  g_control = peer->control;
  g_client = kube::Client::create(kube::load_client_settings(g_context, g_kubeconfig));
  for (int pods : {10000, 50000}) ensure_pods(pods);
  // Room in the history for a whole run of changes.
  control("/history?size=" + std::to_string(kChangesPerSecond * kChangeSeconds * 2));
  g_commands = std::make_unique<bench::Commands>();
  commands::k8s::register_cluster_commands(g_commands->table);
  commands::k8s::register_pod_commands(g_commands->table);
  commands::k8s::register_watch_commands(g_commands->table);
  if (!bench::connect_bench_cluster(*g_commands, *peer)) return 1;
  std::fprintf(stderr, "core resident set before the benchmarks: %.1f MiB\n", static_cast<double>(status_kib("VmRSS")) / 1024.0);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_commands.reset();
  g_client.reset();
  runtime::shutdown();
  return 0;
}
