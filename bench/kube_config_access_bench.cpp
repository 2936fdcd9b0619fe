// The longest lists of the configuration and access pages, in the stand-in API
// server: 50,000 config maps of about 300 bytes in one namespace and 50,000
// cluster role bindings, put in place by its bulk loader (a second run finds
// them). Measured in the same run: `k8s_list_config_maps` and
// `k8s_list_cluster_role_bindings` through the command layer as the pages call
// them, each with the core's peak growth of resident memory against the size of
// its answer, and kubectl reading the same lists (`kubectl get configmaps -n NS
// -o json > /dev/null`, likewise the bindings). Needs the peers' environment
// (scripts/peers/start with "kube", source DIR/env). Run one benchmark per
// process (--benchmark_filter) for peaks of their own.
#include "command_call.hpp"
#include "kube_peer.hpp"
#include "kubectl_run.hpp"
#include "turns.hpp"
#include "commands/k8s/cluster.hpp"
#include "commands/k8s/cluster_role_binding.hpp"
#include "commands/k8s/config_map.hpp"
#include "kube/error.hpp"
#include "kube/resource.hpp"
#include "kube/settings.hpp"
#include "platform/heap.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int kObjects = 50000;
const std::string kNamespace = "bench-configmaps-50k";
const kube::Kind kConfigMaps{"", "v1", "configmaps", true};
const kube::Kind kBindings{"rbac.authorization.k8s.io", "v1", "clusterrolebindings", false};
// The bindings are told from the cluster's own by their names.
const std::string kBindingPrefix = "bench-binding-";

std::optional<bench::KubePeer> g_peer;
std::shared_ptr<kube::Client> g_client;
std::unique_ptr<bench::Commands> g_commands;

// A binding as `kubectl create clusterrolebinding` makes one for a service account.
util::Json binding_template() {
  return util::Json::parse(R"({
    "metadata": {"labels": {"app.kubernetes.io/managed-by": "bench", "team": "platform"}},
    "roleRef": {"apiGroup": "rbac.authorization.k8s.io", "kind": "ClusterRole", "name": "view"},
    "subjects": [{"kind": "ServiceAccount", "name": "reader", "namespace": "default"},
                 {"kind": "Group", "apiGroup": "rbac.authorization.k8s.io", "name": "system:authenticated"}]})");
}

std::size_t count_of(const kube::Kind& kind, const kube::Scope& scope, const std::string& prefix) {
  kube::ListOptions one;
  one.limit = 1;
  try {
    auto page = bench::run(kube::list_page(*g_client, kind, scope, one));
    if (page["items"].empty() || page["items"][0]["metadata"].value("name", "").rfind(prefix, 0) != 0) return 0;
    return 1 + page["metadata"].value("remainingItemCount", std::size_t{0});
  } catch (const kube::KubeError&) {
    return 0;
  }
}

void ensure_objects() {
  if (count_of(kConfigMaps, kube::Scope::in(kNamespace), "bulk-") < kObjects)
    bench::kube_load(*g_peer, "group=&version=v1&plural=configmaps&namespace=" + kNamespace + "&count=" + std::to_string(kObjects) + "&prefix=bulk-");
  // The cluster's own bindings sort before the prefix's; the count is of the whole list.
  if (count_of(kBindings, kube::Scope::cluster(), "") < kObjects)
    bench::kube_load(*g_peer, "group=rbac.authorization.k8s.io&version=v1&plural=clusterrolebindings&count=" + std::to_string(kObjects) +
                                  "&prefix=" + kBindingPrefix,
                     binding_template());
}

// The list's JSON as the server writes it, uncompressed.
std::size_t list_bytes(const kube::Kind& kind, const kube::Scope& scope) {
  kube::Request r{.path = kube::collection_path(kind, scope)};
  return bench::run(g_client->request(std::move(r))).body.size();
}

void measure_command(benchmark::State& state, const char* command, const std::string& args, const kube::Kind& kind, const kube::Scope& scope) {
  double growth = 0;
  std::size_t answer = 0;
  std::size_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench::MemoryGrowth memory;
    memory.start();
    state.ResumeTiming();
    auto reply = g_commands->call(command, args);
    state.PauseTiming();
    growth = std::max(growth, memory.mib());
    if (!reply.ok) {
      state.SkipWithError(reply.text.c_str());
      break;
    }
    answer = reply.size();
    // Read back outside the measure: the answer, sent in pieces, is one list of every object.
    if (rows == 0) rows = reply.value().size();
    state.ResumeTiming();
  }
  const double answer_mib = static_cast<double>(answer) / (1 << 20);
  state.counters["list_MiB"] = static_cast<double>(list_bytes(kind, scope)) / (1 << 20);
  state.counters["answer_MiB"] = answer_mib;
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["peak_growth_MiB"] = growth;
  state.counters["growth_per_answer"] = answer_mib > 0 ? growth / answer_mib : 0;
}

void BM_ListConfigMapsCommand(benchmark::State& state) {
  measure_command(state, "k8s_list_config_maps", R"({"clusterId":"bench","namespace":")" + kNamespace + R"("})", kConfigMaps,
                  kube::Scope::in(kNamespace));
}

void BM_ListClusterRoleBindingsCommand(benchmark::State& state) {
  measure_command(state, "k8s_list_cluster_role_bindings", R"({"clusterId":"bench"})", kBindings, kube::Scope::cluster());
}

void BM_KubectlConfigMaps(benchmark::State& state) {
  bench::measure_kubectl_get(state, g_peer->kubeconfig, g_peer->context, "configmaps", kNamespace);
}

void BM_KubectlClusterRoleBindings(benchmark::State& state) {
  // The namespace is ignored for a cluster-wide kind, as kubectl's own reading of it.
  bench::measure_kubectl_get(state, g_peer->kubeconfig, g_peer->context, "clusterrolebindings", "default");
}

}  // namespace

BENCHMARK(BM_ListConfigMapsCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_KubectlConfigMaps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ListClusterRoleBindingsCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_KubectlClusterRoleBindings)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
  platform::tune_heap();
  benchmark::Initialize(&argc, argv);
  g_peer = bench::kube_peer();
  if (!g_peer) return 1;
  g_client = kube::Client::create(kube::load_client_settings(g_peer->context, g_peer->kubeconfig));
  ensure_objects();
  g_commands = std::make_unique<bench::Commands>();
  commands::k8s::register_cluster_commands(g_commands->table);
  commands::k8s::register_config_map_commands(g_commands->table);
  commands::k8s::register_cluster_role_binding_commands(g_commands->table);
  if (!bench::connect_bench_cluster(*g_commands, *g_peer)) return 1;
  std::fprintf(stderr, "core resident set before the benchmarks: %.1f MiB\n", static_cast<double>(bench::status_kib("VmRSS")) / 1024.0);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_commands.reset();
  g_client.reset();
  runtime::shutdown();
  return 0;
}
