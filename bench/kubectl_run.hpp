#pragma once
// kubectl, the anchor of the Kubernetes benchmarks, run to its end with its output to
// /dev/null, and the peak resident set of such a run (of kubectl or any other program).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// `argv` (the program first, found on PATH) run to its end with its standard output to
// /dev/null: its peak resident set in KiB; nothing when it did not start or did not exit with 0.
inline std::optional<long> quiet_run_peak(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  struct rusage usage {};
  if (rc != 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return usage.ru_maxrss;
}

// `kubectl ARGS` on the context.
inline std::optional<long> kubectl_peak(const std::string& kubeconfig, const std::string& context, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"kubectl", "--kubeconfig", kubeconfig, "--context", context};
  argv.insert(argv.end(), args.begin(), args.end());
  return quiet_run_peak(std::move(argv));
}

// `kubectl get PLURAL -n NS -o json`.
inline std::optional<long> kubectl_get(const std::string& kubeconfig, const std::string& context, const std::string& plural,
                                       const std::string& ns) {
  return kubectl_peak(kubeconfig, context, {"get", plural, "-n", ns, "-o", "json"});
}

inline std::optional<long> kubectl_get_pods(const std::string& kubeconfig, const std::string& context, const std::string& ns) {
  return kubectl_get(kubeconfig, context, "pods", ns);
}

// kubectl as a benchmark's body: each iteration one run, the largest peak resident set kept as a
// counter; a failed run ends the benchmark with `failure`.
inline void measure_kubectl(benchmark::State& state, const std::string& kubeconfig, const std::string& context,
                            const std::vector<std::string>& args, const char* failure = "kubectl failed") {
  long peak_kib = 0;
  for (auto _ : state) {
    auto peak = kubectl_peak(kubeconfig, context, args);
    if (!peak) {
      state.SkipWithError(failure);
      break;
    }
    peak_kib = std::max(peak_kib, *peak);
  }
  state.counters["peak_rss_MiB"] = static_cast<double>(peak_kib) / 1024.0;
}

inline void measure_kubectl_get(benchmark::State& state, const std::string& kubeconfig, const std::string& context,
                                const std::string& plural, const std::string& ns) {
  measure_kubectl(state, kubeconfig, context, {"get", plural, "-n", ns, "-o", "json"}, "kubectl get failed");
}

inline void measure_kubectl_get_pods(benchmark::State& state, const std::string& kubeconfig, const std::string& context,
                                     const std::string& ns) {
  measure_kubectl_get(state, kubeconfig, context, "pods", ns);
}

}  // namespace bench
