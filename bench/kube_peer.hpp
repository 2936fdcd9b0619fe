#pragma once
// The test peers' stand-in API server as a benchmark reaches it (scripts/peers,
// "kube"; DIR/env sourced): where it is, a command table connected to it, and its bulk loader.
#include "command_call.hpp"
#include "engine_fixture.hpp"
#include "platform/process.hpp"
#include "util/http.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace bench {

struct KubePeer {
  std::string kubeconfig, context, control;
};

// The peers' environment, or nothing (said on standard error) when it was not sourced.
inline std::optional<KubePeer> kube_peer() {
  const char* kubeconfig = std::getenv("TARNOWICK_TEST_KUBECONFIG");
  const char* context = std::getenv("TARNOWICK_TEST_KUBE_CONTEXT");
  const char* control = std::getenv("TARNOWICK_TEST_KUBE_CONTROL");
  if (!kubeconfig || !context || !control) {
    std::fprintf(stderr, "TARNOWICK_TEST_KUBECONFIG is not set: start the peers (scripts/peers/start) and source DIR/env\n");
    return std::nullopt;
  }
  return KubePeer{kubeconfig, context, control};
}

// `commands` (with the cluster commands registered) connected to the peer's context as the
// cluster "bench"; false, said on standard error, when the connection failed.
inline bool connect_bench_cluster(Commands& commands, const KubePeer& peer) {
  auto connected = commands.call("k8s_connect_cluster",
                                 util::dump_json(util::Json{{"clusterId", "bench"}, {"clusterType", "kubeconfig"},
                                                            {"context", peer.context}, {"path", peer.kubeconfig}}));
  if (!connected.ok) std::fprintf(stderr, "connect failed: %s\n", connected.text.c_str());
  return connected.ok;
}

// The stand-in's bulk loader (POST /load?QUERY): `count` objects of a kind made at once, each a copy
// of `object` under its own name, or the stand-in's own object of the kind when `object` is null.
// Throws when it refused. curl posts a template: the core's HTTP helper sends no bodies.
inline void kube_load(const KubePeer& peer, const std::string& query, const util::Json& object = nullptr) {
  const std::string url = peer.control + "/load?" + query;
  if (object.is_null()) {
    util::HttpOptions options;
    options.timeout = std::chrono::seconds(300);
    auto reply = util::http_send({.method = "POST", .url = url}, options);
    if (reply.status / 100 != 2) throw std::runtime_error("the bulk loader refused " + query + ": " + reply.body);
    return;
  }
  const std::string file = "/tmp/tarnowick-bench-template-" + std::to_string(::getpid()) + ".json";
  std::ofstream(file) << util::dump_json(object);
  auto sent = run(platform::run_process({"curl", {"-sS", "--fail", "-m", "300", "-X", "POST", "-H", "Content-Type: application/json",
                                                  "--data-binary", "@" + file, "-o", "/dev/null", url}}));
  std::remove(file.c_str());
  if (!sent.succeeded()) throw std::runtime_error("the bulk loader refused " + query + ": " + sent.failure + sent.err);
}

}  // namespace bench
