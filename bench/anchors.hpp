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

#include <array>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// `request`'s path and query against the engine at `socket`; counter "reply_bytes".
inline void curl_get(benchmark::State& state, const std::string& socket, const engine::Request& request) {
  CURL* h = curl_easy_init();
  std::string url = "http://localhost/v1.41" + request.path;
  for (std::size_t i = 0; i < request.query.size(); ++i) {
    char* v = curl_easy_escape(h, request.query[i].second.c_str(), 0);
    url += (i ? "&" : "?") + request.query[i].first + "=" + v;
    curl_free(v);
  }
  std::string body;
  auto collect = +[](char* data, std::size_t size, std::size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
  };
  curl_easy_setopt(h, CURLOPT_UNIX_SOCKET_PATH, socket.c_str());
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  for (auto _ : state) {
    body.clear();
    long status = 0;
    if (curl_easy_perform(h) != CURLE_OK || (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status), status != 200)) {
      state.SkipWithError("curl request failed");
      break;
    }
    benchmark::DoNotOptimize(body.data());
  }
  state.counters["reply_bytes"] = static_cast<double>(body.size());
  curl_easy_cleanup(h);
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
