#pragma once
// The anchors lists are measured against, in the benchmarks' own loops: the
// same request over the same socket by libcurl (one kept connection, the body
// only), and the engine's command-line client, a process per run whose output
// lines are counted.
#include "engine/request.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// `request`'s path and query against the engine at `socket` by libcurl, over one kept connection.
class CurlGet {
 public:
  CurlGet(const std::string& socket, const engine::Request& request) : h_(curl_easy_init()) {
    std::string url = "http://localhost/v1.41" + request.path;
    for (std::size_t i = 0; i < request.query.size(); ++i) {
      char* v = curl_easy_escape(h_, request.query[i].second.c_str(), 0);
      url += (i ? "&" : "?") + request.query[i].first + "=" + v;
      curl_free(v);
    }
    auto collect = +[](char* data, std::size_t size, std::size_t n, void* out) {
      static_cast<std::string*>(out)->append(data, size * n);
      return size * n;
    };
    curl_easy_setopt(h_, CURLOPT_UNIX_SOCKET_PATH, socket.c_str());
    curl_easy_setopt(h_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h_, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h_, CURLOPT_WRITEDATA, &body_);
  }
  CurlGet(const CurlGet&) = delete;
  CurlGet& operator=(const CurlGet&) = delete;
  ~CurlGet() { curl_easy_cleanup(h_); }

  // One request; false unless it was answered with 200.
  bool fetch() {
    body_.clear();
    long status = 0;
    return curl_easy_perform(h_) == CURLE_OK && (curl_easy_getinfo(h_, CURLINFO_RESPONSE_CODE, &status), status == 200);
  }
  const std::string& body() const { return body_; }

 private:
  CURL* h_;
  std::string body_;
};

// `request` by libcurl, each run one request; counter "reply_bytes".
inline void curl_get(benchmark::State& state, const std::string& socket, const engine::Request& request) {
  CurlGet get(socket, request);
  for (auto _ : state) {
    if (!get.fetch()) {
      state.SkipWithError("curl request failed");
      break;
    }
    benchmark::DoNotOptimize(get.body().data());
  }
  state.counters["reply_bytes"] = static_cast<double>(get.body().size());
}

// `ours` and libcurl's `request` in turns, each run one of each, so that both meet the
// engine in the same state (its speed drifts by tens of percent within a minute on a
// shared machine). Counters: the medians of each in ms and `ratio`, ours ÷ raw.
// `ours` answers false when it failed.
template <class Ours>
void side_by_side(benchmark::State& state, const std::string& socket, const engine::Request& request, Ours&& ours) {
  CurlGet get(socket, request);
  std::vector<double> mine, raw;
  using clock = std::chrono::steady_clock;
  auto ms = [](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  for (auto _ : state) {
    auto t0 = clock::now();
    if (!ours()) {
      state.SkipWithError("the call failed");
      break;
    }
    auto t1 = clock::now();
    if (!get.fetch()) {
      state.SkipWithError("curl request failed");
      break;
    }
    auto t2 = clock::now();
    mine.push_back(ms(t1 - t0));
    raw.push_back(ms(t2 - t1));
  }
  if (mine.empty()) return;
  auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  double m = median(mine), r = median(raw);
  state.counters["ours_ms"] = m;
  state.counters["raw_ms"] = r;
  state.counters["ratio"] = m / r;
}

// `docker -H unix://socket args...` per run; the lines it printed as counter `counter`.
inline void docker_cli(benchmark::State& state, const std::string& socket, const std::vector<std::string>& args,
                       const char* counter = "items") {
  std::string host = "unix://" + socket;
  std::vector<const char*> argv{"docker", "-H", host.c_str()};
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  std::size_t lines = 0;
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
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "docker", &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    lines = 0;
    std::array<char, 65536> buffer;
    for (ssize_t n; rc == 0 && (n = ::read(out[0], buffer.data(), buffer.size())) > 0;)
      for (ssize_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
    ::close(out[0]);
    int status = 0;
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the docker client failed");
      break;
    }
  }
  state.counters[counter] = static_cast<double>(lines);
}

}  // namespace bench
