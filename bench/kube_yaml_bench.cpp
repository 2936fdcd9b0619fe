// Objects of any type and YAML on the stand-in API server, each against kubectl doing the same
// in the same run: 50,000 custom resources listed by name (k8s_list_resources_by_type against
// `kubectl get widgets -n NS -o json > /dev/null`), a 5 MB object viewed as YAML and applied
// again (against `kubectl get -o yaml` and `kubectl apply --server-side`), and one discovery of a
// cluster serving 100 group versions more. Needs the peers' environment (scripts/peers/start,
// source DIR/env). The process's peak resident set is printed at the end: run one filter at a
// time to read one command's peak.
#include "command_call.hpp"
#include "engine_fixture.hpp"
#include "kube_peer.hpp"
#include "kubectl_run.hpp"
#include "process_memory.hpp"
#include "commands/k8s/cluster.hpp"
#include "commands/k8s/yaml.hpp"
#include "kube/api_discovery.hpp"
#include "kube/resource.hpp"
#include "kube/settings.hpp"
#include "platform/heap.hpp"
#include "util/http.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using util::Json;

constexpr int kWidgets = 50'000;
constexpr int kExtraGroups = 100;
const std::string kNamespace = "bench-yaml";
const std::string kGroup = "bench.tarnowick.app";
const kube::Kind kCrds{"apiextensions.k8s.io", "v1", "customresourcedefinitions", false};
const kube::Kind kBlobs{kGroup, "v1", "blobs", true};

std::string g_kubeconfig, g_context, g_big_yaml_file, g_big_yaml;
std::shared_ptr<kube::Client> g_client;
std::unique_ptr<bench::Commands> g_commands;

Json crd(const std::string& group, const std::string& plural, const std::string& kind) {
  return Json{{"apiVersion", "apiextensions.k8s.io/v1"},
              {"kind", "CustomResourceDefinition"},
              {"metadata", {{"name", plural + "." + group}}},
              {"spec",
               {{"group", group},
                {"scope", "Namespaced"},
                {"names", {{"plural", plural}, {"singular", plural.substr(0, plural.size() - 1)}, {"kind", kind}}},
                {"versions", Json::array({{{"name", "v1"}, {"served", true}, {"storage", true},
                                           {"schema", {{"openAPIV3Schema", {{"type", "object"}, {"x-kubernetes-preserve-unknown-fields", true}}}}}}})}}}};
}

void create_ignoring_existing(const kube::Kind& kind, const kube::Scope& scope, Json object) {
  try {
    bench::run(kube::create(*g_client, kind, scope, std::move(object)));
  } catch (const kube::KubeError& e) {
    if (e.status() != 409) throw;
  }
}

void post_control(const std::string& path) {
  const char* control = std::getenv("TARNOWICK_TEST_KUBE_CONTROL");
  if (!control) throw std::runtime_error("TARNOWICK_TEST_KUBE_CONTROL is not set");
  util::HttpOptions options;
  options.timeout = std::chrono::seconds(300);
  auto reply = util::http_send(util::HttpRequest{.method = "POST", .url = std::string(control) + path}, options);
  if (reply.status != 200) throw std::runtime_error(path + " answered " + std::to_string(reply.status) + ": " + reply.body);
}

// The widgets' type and 50,000 of them; a blob of 5 MB, of a type of its own so the widget list keeps its size (a
// ConfigMap holds at most 1 MiB of data); 100 more groups (a second run finds them all).
void ensure_fixtures() {
  create_ignoring_existing({"", "v1", "namespaces", false}, kube::Scope::cluster(), Json{{"metadata", {{"name", kNamespace}}}});
  create_ignoring_existing(kCrds, kube::Scope::cluster(), crd(kGroup, "widgets", "Widget"));
  create_ignoring_existing(kCrds, kube::Scope::cluster(), crd(kGroup, "blobs", "Blob"));
  for (int i = 0; i < kExtraGroups; ++i)
    create_ignoring_existing(kCrds, kube::Scope::cluster(), crd("g" + std::to_string(i) + "." + kGroup, "things", "Thing"));
  const kube::Kind widgets{kGroup, "v1", "widgets", true};
  for (int tries = 0;; ++tries) {
    try {
      kube::ListOptions one;
      one.limit = 1;
      auto page = bench::run(kube::list_page(*g_client, widgets, kube::Scope::in(kNamespace), one));
      if (page["items"].empty() || page["metadata"].value("remainingItemCount", 0) + 1 < kWidgets)
        post_control("/load?group=" + kGroup + "&version=v1&plural=widgets&namespace=" + kNamespace +
                     "&count=" + std::to_string(kWidgets));
      break;
    } catch (const kube::KubeError&) {
      if (tries > 100) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the definition is not established yet
    }
  }
  // 5 MB of data in 50 keys of 100 KB, lines of text as a configuration file holds them.
  Json data = Json::object();
  std::string line = "key = value with some words in it, and a number 8080\n";
  for (int k = 0; k < 50; ++k) {
    std::string value;
    while (value.size() < 100'000) value += line;
    data["file-" + std::to_string(k) + ".conf"] = value;
  }
  Json big = {{"apiVersion", kGroup + "/v1"}, {"kind", "Blob"}, {"metadata", {{"name", "big"}, {"namespace", kNamespace}}}, {"data", data}};
  kube::PatchOptions apply{.type = kube::PatchType::apply, .force = true};
  for (int tries = 0;; ++tries) {
    try {
      bench::run(kube::patch(*g_client, kBlobs, kube::Scope::in(kNamespace), "big", util::dump_json(big), apply));
      break;
    } catch (const kube::KubeError&) {
      if (tries > 100) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the definition is not established yet
    }
  }
}

void run_kubectl(benchmark::State& state, const std::vector<std::string>& args) {
  bench::measure_kubectl(state, g_kubeconfig, g_context, args);
}

void call_command(benchmark::State& state, const std::string& cmd, const std::string& args) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto answer = g_commands->call(cmd, args);
    if (!answer.ok) {
      state.SkipWithError(answer.text.substr(0, 300).c_str());
      break;
    }
    bytes = answer.text.size();
  }
  state.counters["answer_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void BM_ListResourcesByType(benchmark::State& state) {
  call_command(state, "k8s_list_resources_by_type",
               util::dump_json(Json{{"clusterId", "bench"}, {"namespace", kNamespace}, {"resourceType", "widgets"},
                                    {"apiVersion", kGroup + "/v1"}}));
}

void BM_KubectlGetWidgets(benchmark::State& state) {
  run_kubectl(state, {"get", "widgets." + kGroup, "-n", kNamespace, "-o", "json"});
}

void BM_GetResourceYaml5MB(benchmark::State& state) {
  call_command(state, "k8s_get_resource_yaml",
               util::dump_json(Json{{"clusterId", "bench"}, {"namespace", kNamespace}, {"resourceType", "blobs"},
                                    {"apiVersion", kGroup + "/v1"}, {"name", "big"}}));
}

void BM_KubectlGetYaml5MB(benchmark::State& state) { run_kubectl(state, {"get", "blobs." + kGroup, "big", "-n", kNamespace, "-o", "yaml"}); }

void BM_ApplyResourceYaml5MB(benchmark::State& state) {
  call_command(state, "k8s_apply_resource_yaml", util::dump_json(Json{{"clusterId", "bench"}, {"yamlContent", g_big_yaml}}));
}

void BM_KubectlApplyServerSide5MB(benchmark::State& state) {
  run_kubectl(state, {"apply", "--server-side", "--field-manager=tarnowick", "-f", g_big_yaml_file});
}

void BM_Discovery(benchmark::State& state) {
  std::size_t versions = 0;
  for (auto _ : state) {
    auto d = bench::run(kube::discover_cluster_api(*g_client));
    versions = 0;
    for (const auto& [name, group] : d.groups) versions += group.versions.size();
  }
  state.counters["group_versions"] = static_cast<double>(versions);
}

}  // namespace

BENCHMARK(BM_ListResourcesByType)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KubectlGetWidgets)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetResourceYaml5MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KubectlGetYaml5MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyResourceYaml5MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KubectlApplyServerSide5MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Discovery)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  platform::tune_heap();
  benchmark::Initialize(&argc, argv);
  auto peer = bench::kube_peer();
  if (!peer) return 1;
  g_kubeconfig = peer->kubeconfig;
  g_context = peer->context;
  g_client = kube::Client::create(kube::load_client_settings(g_context, g_kubeconfig));
  ensure_fixtures();
  g_commands = std::make_unique<bench::Commands>();
  commands::k8s::register_cluster_commands(g_commands->table);
  commands::k8s::register_yaml_commands(g_commands->table);
  if (!bench::connect_bench_cluster(*g_commands, *peer)) return 1;
  // The text the page would apply: the object as the view shows it.
  auto view = g_commands->call("k8s_get_resource_yaml", util::dump_json(Json{{"clusterId", "bench"}, {"namespace", kNamespace},
                                                                             {"resourceType", "blobs"}, {"apiVersion", kGroup + "/v1"},
                                                                             {"name", "big"}}));
  g_big_yaml = view.value().get<std::string>();
  g_big_yaml_file = "/tmp/kube_yaml_bench-" + std::to_string(::getpid()) + ".yaml";
  std::ofstream(g_big_yaml_file, std::ios::binary) << g_big_yaml;
  std::fprintf(stderr, "5 MB object as YAML: %.1f MiB\n", static_cast<double>(g_big_yaml.size()) / (1024.0 * 1024.0));
  bench::print_peak_resident("resident set before the runs");
  benchmark::RunSpecifiedBenchmarks();
  bench::print_peak_resident("peak resident set");
  std::remove(g_big_yaml_file.c_str());
  benchmark::Shutdown();
  g_commands.reset();
  g_client.reset();
  runtime::shutdown();
  return 0;
}
