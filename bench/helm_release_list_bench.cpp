// 5,000 Helm releases of 10 records each (50,000 release Secrets) in one namespace of the
// stand-in API server: "k8s_helm_list_releases" as the page calls it, every record decoded,
// until its answer is the script the page is sent, against kubectl reading the same Secrets
// (`kubectl get secrets -n NS -l owner=helm --field-selector type=helm.sh/release.v1 -o json`,
// output to /dev/null) in the same run; the core's peak resident set beside kubectl's.
// Needs the peers' environment (scripts/peers/start, source DIR/env).
#include "command_call.hpp"
#include "engine_fixture.hpp"
#include "kube_peer.hpp"
#include "kubectl_run.hpp"
#include "process_memory.hpp"
#include "commands/k8s/cluster.hpp"
#include "commands/k8s/helm_releases.hpp"
#include "platform/heap.hpp"
#include "services/parallel_gzip.hpp"
#include "util/base64.hpp"
#include "kube/resource.hpp"
#include "kube/settings.hpp"

#include <curl/curl.h>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Together these fix the total at 5000 * 10 = 50,000 Secrets, which the early-return check and the
// loading loops in ensure_records must agree on. Revisions run from 1 to kRevisions, and only the
// last is marked deployed.
constexpr int kReleases = 5000;
constexpr int kRevisions = 10;
const std::string kNamespace = "bench-helm";

// Benchmark functions receive only a State, so main passes them the connection and command table
// through these globals, filled before the benchmarks run.
std::string g_kubeconfig, g_context;
std::unique_ptr<bench::Commands> g_commands;

// The callback appends each compressed piece to out, so out is a complete gzip stream only once
// finish() has returned.
std::string gzip(std::string_view text) {
  std::string out;
  services::ParallelGzip z([&](std::string_view piece) { out.append(piece); }, 1);
  z.write(text);
  z.finish();
  return out;
}

// A release document the size Helm writes for a small chart: its templates, values and manifest.
std::string release_document(int release, int revision) {
  std::string name = "rel-" + std::to_string(release);
  std::string manifest;
  // The manifest is the rendered form: release 7 gets six ConfigMaps, rel-7-0 to rel-7-5.
  for (int i = 0; i < 6; ++i)
    manifest += "---\n# Source: web/templates/t" + std::to_string(i) + ".yaml\napiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: " +
                name + "-" + std::to_string(i) + "\ndata:\n  key: value-" + std::to_string(i) + "\n";
  // The templates keep the unrendered {{ .Release.Name }}, and each file's text is base64 inside
  // the JSON, apart from the encoding later applied to the whole release.
  util::Json templates = util::Json::array();
  for (int i = 0; i < 6; ++i)
    templates.push_back({{"name", "templates/t" + std::to_string(i) + ".yaml"},
                         {"data", util::base64_encode("apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: {{ .Release.Name }}-" +
                                                      std::to_string(i) + "\ndata:\n  key: value-" + std::to_string(i) + "\n")}});
  // Status and description follow the revision: 1 to 9 are superseded, 10 is deployed. Using the
  // revision as replicaCount makes the config differ between revisions too.
  util::Json doc{{"name", name},
                 {"info", {{"first_deployed", "2024-05-01T10:11:12.123456789Z"}, {"last_deployed", "2024-05-01T10:11:12.123456789Z"},
                           {"deleted", ""}, {"description", revision == kRevisions ? "Upgrade complete" : "Superseded"},
                           {"status", revision == kRevisions ? "deployed" : "superseded"}, {"notes", "web is running\n"}}},
                 {"chart", {{"metadata", {{"name", "web"}, {"version", "0.1.0"}, {"appVersion", "1.25.0"}, {"apiVersion", "v2"}}},
                            {"lock", nullptr}, {"templates", templates}, {"values", {{"replicaCount", 1}}}, {"schema", nullptr},
                            {"files", util::Json::array()}}},
                 {"config", {{"replicaCount", revision}}},
                 {"manifest", manifest},
                 {"version", revision},
                 {"namespace", kNamespace}};
  return util::dump_json(doc);
}

// The Secrets, put in place by the stand-in's bulk loader, one load per revision of each
// release (a second run finds them).
void ensure_records() {
  const char* control = std::getenv("TARNOWICK_TEST_KUBE_CONTROL");
  if (!control) throw std::runtime_error("TARNOWICK_TEST_KUBE_CONTROL is not set");
  auto client = kube::Client::create(kube::load_client_settings(g_context, g_kubeconfig));
  kube::ListOptions one;
  one.limit = 1;
  one.label_selector = "owner=helm";
  auto page = bench::run(kube::list_page(*client, {"", "v1", "secrets", true}, kube::Scope::in(kNamespace), one));
  // The page holds at most one Secret, so the total is that one plus the remaining count: 49,999 +
  // 1 reaches 50,000 and returns. A missing count reads as 0, giving 1, and the load runs. A
  // partial set is loaded again from the start.
  if (!page["items"].empty() && page["metadata"].value("remainingItemCount", 0) + 1 >= kReleases * kRevisions) return;
  // The loader takes its template as the request's body: libcurl, one connection for all.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  std::string answer;
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
  // The unary plus turns the lambda into a plain function pointer, which the variadic
  // curl_easy_setopt needs. libcurl passes a size of 1, so n is the byte count; returning any
  // other number would abort the transfer.
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, +[](char* p, size_t, size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, n);
    return n;
  });
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
  for (int r = 0; r < kReleases; ++r) {
    for (int v = 1; v <= kRevisions; ++v) {
      std::string name = "rel-" + std::to_string(r);
      // Label values must be strings, hence to_string for the version. The release is
      // base64-encoded twice: the inner layer is Helm's own, the outer is how a Secret's data is
      // written in JSON.
      util::Json secret{{"type", "helm.sh/release.v1"},
                        {"metadata", {{"labels", {{"owner", "helm"}, {"name", name}, {"status", v == kRevisions ? "deployed" : "superseded"},
                                                  {"version", std::to_string(v)}}}}},
                        {"data", {{"release", util::base64_encode(util::base64_encode(gzip(release_document(r, v))))}}}};
      // Each Secret has its own body, so each request loads a count of 1. Release 7, revision 3
      // gives the prefix sh.helm.release.v1.rel-7.v3-.
      const std::string url = std::string(control) + "/load?group=&version=v1&plural=secrets&namespace=" + kNamespace +
                              "&count=1&prefix=sh.helm.release.v1." + name + ".v" + std::to_string(v) + "-";
      const std::string body = util::dump_json(secret);
      // Emptied so that an error message quotes this reply alone, not the earlier ones.
      answer.clear();
      curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
      // libcurl keeps the pointer without copying the body, so body must outlive
      // curl_easy_perform.
      curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
      long status = 0;
      // The comma expression reads the HTTP status only after a successful transfer; if the
      // transfer itself fails, the message reports status 0.
      if (curl_easy_perform(curl.get()) != CURLE_OK ||
          (curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status), status != 200))
        throw std::runtime_error("the bulk loader answered " + std::to_string(status) + ": " + answer);
    }
  }
  // libcurl refers to this list during every transfer, so it is freed only after the last one.
  curl_slist_free_all(headers);
}

// Times the whole command call; the counters come from the last successful iteration.
void BM_HelmListReleases(benchmark::State& state) {
  const std::string args = R"({"clusterId":"bench","namespace":")" + kNamespace + R"("})";
  std::size_t rows = 0, script = 0;
  for (auto _ : state) {
    auto answer = g_commands->call("k8s_helm_list_releases", args);
    if (!answer.ok) {
      state.SkipWithError(answer.text.c_str());
      break;
    }
    script = answer.script_bytes;
    // Reading the answer back to count its rows is the benchmark's own work, so the clock is
    // stopped for it.
    state.PauseTiming();
    rows = answer.value().size();
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["script_MiB"] = static_cast<double>(script) / (1024.0 * 1024.0);
}

// Uses the same kubeconfig, context and namespace as the records' setup, so both sides read one
// set of Secrets.
void BM_Kubectl(benchmark::State& state) {
  bench::measure_kubectl(state, g_kubeconfig, g_context,
                         {"get", "secrets", "-n", kNamespace, "-l", "owner=helm", "--field-selector", "type=helm.sh/release.v1", "-o", "json"},
                         "kubectl get secrets failed");
}

}  // namespace

// Wall-clock time is needed for a fair comparison: kubectl's work is done in a child process,
// which this thread's CPU time would not show.
BENCHMARK(BM_HelmListReleases)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Kubectl)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  platform::tune_heap();
  benchmark::Initialize(&argc, argv);
  auto peer = bench::kube_peer();
  if (!peer) return 1;
  g_kubeconfig = peer->kubeconfig;
  g_context = peer->context;
  // The Secrets must exist before either benchmark runs, and loading them here keeps that time out
  // of the measurements.
  ensure_records();
  g_commands = std::make_unique<bench::Commands>();
  commands::k8s::register_cluster_commands(g_commands->table);
  commands::k8s::register_helm_release_commands(g_commands->table);
  if (!bench::connect_bench_cluster(*g_commands, *peer)) return 1;
  // Printed before and after the run, so that memory already used by the setup can be told from
  // what the lists add.
  bench::print_peak_resident("resident set before the lists");
  benchmark::RunSpecifiedBenchmarks();
  bench::print_peak_resident("peak resident set");
  benchmark::Shutdown();
  // Destroyed explicitly while the runtime is still up; left to static destruction, the commands
  // would outlive runtime::shutdown().
  g_commands.reset();
  runtime::shutdown();
  return 0;
}
