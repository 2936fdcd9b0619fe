// A list of 20,000 pods (BENCH_PODS) as a cluster sends it, decoded into the
// typed records views read and encoded again as the page's answer text: the
// tree path (parse into a JSON value, records from it, a value from them, its
// text) against the direct path (records straight from the text, text straight
// from the records), in turns in one run, who goes first alternating by round
// (BENCH_ROUNDS). The fixture is written once to a temporary file and read
// back, so both read the same bytes. Memory is the growth of the resident set
// over each path with the fixture's text already in memory (the kernel's
// high-water mark, reset first; freed memory handed back before every turn).
// Needs nothing running.
#include "kube/models.hpp"
#include "turns.hpp"
#include "util/json_codec.hpp"

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench_pods {

struct ListMeta {
  std::optional<std::string> resourceVersion;
  std::optional<std::string> continue_;
};
TW_JSON_RECORD(ListMeta, (resourceVersion), (continue_, "continue"))

// The list as a cluster sends it, with the pods as the views read them.
struct PodList {
  std::optional<std::string> apiVersion;
  std::optional<std::string> kind;
  std::optional<ListMeta> metadata;
  std::vector<kube::models::Pod> items;
};
TW_JSON_RECORD(PodList, (apiVersion), (kind), (metadata), (items))

}  // namespace bench_pods

namespace {

// One pod as the API server writes it (fields and sizes of a small deployment's pod).
std::string pod_json(int i) {
  std::string n = std::to_string(i);
  std::string phase = i % 10 == 0 ? "Pending" : (i % 37 == 0 ? "Failed" : "Running");
  return R"({"metadata":{"name":"web-7d4b9c8f6d-)" + n + R"(","generateName":"web-7d4b9c8f6d-","namespace":"bench-pods",)"
         R"("uid":"5f0c6a2e-1b7d-4c1e-9a3f-)" + std::string(12 - std::min<std::size_t>(12, n.size()), '0') + n +
         R"(","resourceVersion":")" + std::to_string(100000 + i) +
         R"(","creationTimestamp":"2026-12-17T10:00:00Z","labels":{"app":"web","pod-template-hash":"7d4b9c8f6d",)"
         R"("tier":"frontend"},"annotations":{"kubectl.kubernetes.io/restartedAt":"2026-12-17T09:59:00Z"},)"
         R"("ownerReferences":[{"apiVersion":"apps/v1","kind":"ReplicaSet","name":"web-7d4b9c8f6d",)"
         R"("uid":"0b7e1d2c-3a4f-4b5c-8d6e-7f8091a2b3c4","controller":true,"blockOwnerDeletion":true}],)"
         R"("managedFields":[{"manager":"kube-controller-manager","operation":"Update","apiVersion":"v1",)"
         R"("time":"2026-12-17T10:00:00Z","fieldsType":"FieldsV1","fieldsV1":{"f:metadata":{"f:labels":{".":{},)"
         R"("f:app":{}}}}}]},"spec":{"volumes":[{"name":"kube-api-access-)" + n +
         R"(","projected":{"sources":[{"serviceAccountToken":{"expirationSeconds":3607,"path":"token"}}],)"
         R"("defaultMode":420}}],"containers":[{"name":"web","image":"nginx:1.27","ports":[{"containerPort":80,)"
         R"("protocol":"TCP"}],"resources":{"requests":{"cpu":"100m","memory":"128Mi"}},"volumeMounts":[{"name":)"
         R"("kube-api-access","readOnly":true,"mountPath":"/var/run/secrets/kubernetes.io/serviceaccount"}],)"
         R"("terminationMessagePath":"/dev/termination-log","imagePullPolicy":"IfNotPresent"}],)"
         R"("restartPolicy":"Always","terminationGracePeriodSeconds":30,"dnsPolicy":"ClusterFirst",)"
         R"("serviceAccountName":"default","nodeName":"node-)" + std::to_string(i % 50) +
         R"(","schedulerName":"default-scheduler","tolerations":[{"key":"node.kubernetes.io/not-ready",)"
         R"("operator":"Exists","effect":"NoExecute","tolerationSeconds":300}],"priority":0},"status":{"phase":")" +
         phase +
         R"(","conditions":[{"type":"Ready","status":"True","lastProbeTime":null,)"
         R"("lastTransitionTime":"2026-12-17T10:00:05Z"},{"type":"PodScheduled","status":"True","lastProbeTime":null,)"
         R"("lastTransitionTime":"2026-12-17T10:00:00Z"}],"hostIP":"10.0.0.)" + std::to_string(i % 250) +
         R"(","podIP":"10.244.)" + std::to_string(i / 250 % 250) + "." + std::to_string(i % 250) +
         R"(","startTime":"2026-12-17T10:00:00Z","containerStatuses":[{"name":"web","state":{"running":)"
         R"({"startedAt":"2026-12-17T10:00:04Z"}},"ready":true,"restartCount":0,"image":"nginx:1.27",)"
         R"("imageID":"docker-pullable://nginx@sha256:0123456789abcdef","started":true}],"qosClass":"Burstable"}})";
}

std::string pod_list_json(int pods) {
  std::string out = R"({"kind":"PodList","apiVersion":"v1","metadata":{"resourceVersion":"123456"},"items":[)";
  for (int i = 0; i < pods; ++i) {
    if (i) out += ',';
    out += pod_json(i);
  }
  return out + "]}";
}

// Freed memory back to the system, so each turn's growth is its own.
void hand_back() { ::malloc_trim(0); }

}  // namespace

int main() {
  // A fixed threshold: large blocks come from and go back to the system at once.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  const int pods = static_cast<int>(bench::env_number("BENCH_PODS", 20000));
  const long rounds = bench::env_number("BENCH_ROUNDS", 7);
  bench::TempDir dir("tarnowick-pod-list-bench");
  const auto fixture = dir.path / "pods.json";
  {
    std::ofstream(fixture, std::ios::binary) << pod_list_json(pods);
  }
  std::string text;
  {
    std::ifstream in(fixture, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  std::printf("%d pods, %zu bytes of text\n", pods, text.size());
  bench::print_load();

  std::size_t tree_answer = 0, direct_answer = 0;
  auto tree_path = [&] {
    auto list = json_codec::from_json<bench_pods::PodList>(util::parse_json(text));
    tree_answer = util::dump_json(json_codec::to_json(list)).size();
  };
  auto direct_path = [&] {
    auto list = json_codec::read_text<bench_pods::PodList>(text, util::JsonKeys::strict);
    direct_answer = json_codec::to_text(list).size();
  };
  // Both give the same answer, or the figures mean nothing.
  {
    auto a = util::dump_json(json_codec::to_json(json_codec::from_json<bench_pods::PodList>(util::parse_json(text))));
    auto b = json_codec::to_text(json_codec::read_text<bench_pods::PodList>(text, util::JsonKeys::strict));
    if (a != b) {
      std::fprintf(stderr, "the two paths answer differently\n");
      return 1;
    }
  }

  std::vector<double> tree_s, direct_s, tree_mib, direct_mib;
  for (long r = 0; r < rounds; ++r) {
    auto tree_turn = [&] {
      hand_back();
      bench::MemoryGrowth growth;
      growth.start();
      tree_s.push_back(bench::seconds_of(tree_path));
      tree_mib.push_back(growth.mib());
    };
    auto direct_turn = [&] {
      hand_back();
      bench::MemoryGrowth growth;
      growth.start();
      direct_s.push_back(bench::seconds_of(direct_path));
      direct_mib.push_back(growth.mib());
    };
    bench::take_turns(r, direct_turn, tree_turn);
  }
  const double text_mib = static_cast<double>(text.size()) / (1024.0 * 1024.0);
  auto max_of = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  std::printf("answer %zu bytes (both paths)\n", direct_answer);
  std::printf("tree path    median %7.1f ms  peak growth %6.1f MiB (%.2fx the text)\n", bench::median(tree_s) * 1e3,
              max_of(tree_mib), max_of(tree_mib) / text_mib);
  std::printf("direct path  median %7.1f ms  peak growth %6.1f MiB (%.2fx the text)\n", bench::median(direct_s) * 1e3,
              max_of(direct_mib), max_of(direct_mib) / text_mib);
  std::printf("speed-up %.2fx (goal >= 2x)\n", bench::median(tree_s) / bench::median(direct_s));
  std::printf("turns tree:");
  for (double s : tree_s) std::printf(" %.1f", s * 1e3);
  std::printf("  direct:");
  for (double s : direct_s) std::printf(" %.1f", s * 1e3);
  std::printf(" ms\n");
  bench::print_load();
  (void)tree_answer;
  return 0;
}
