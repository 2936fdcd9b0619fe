#pragma once
// Containers on the private dockerd for the benchmarks: created (and started
// when asked) by a few parallel workers before the runs, each labelled with
// the run's label, and removed after. Needs TARNOWICK_TEST_DOCKER_SOCK
// (scripts/peers/start) and TARNOWICK_TEST_IMAGE.
#include "engine/client.hpp"
#include "engine/error.hpp"
#include "util/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace bench {

namespace asio = boost::asio;

template <class T>
T run(asio::awaitable<T> task) {
  return asio::co_spawn(runtime::io(), std::move(task), asio::use_future).get();
}

// The peers' dockerd socket; "" (and how to start the peers, on stderr) when it is not set.
inline std::string docker_socket() {
  const char* sock = std::getenv("TARNOWICK_TEST_DOCKER_SOCK");
  if (!sock || !*sock) {
    std::fprintf(stderr, "TARNOWICK_TEST_DOCKER_SOCK is not set: start the peers (scripts/peers/start) and source DIR/env\n");
    return "";
  }
  return sock;
}

struct ContainerSet {
  std::shared_ptr<engine::Client> client;
  std::string label = "bench-" + std::to_string(::getpid());
  int parallel = 16;
  // More labels for the i-th container (a compose project's, say); none when empty.
  std::function<engine::Json(int)> labels_of;

  // `count` containers of the test image running `cmd`; started when `start`.
  void create(int count, std::vector<std::string> cmd, bool start) {
    const char* image_env = std::getenv("TARNOWICK_TEST_IMAGE");
    std::string image = image_env ? image_env : "tarnowick-test:latest";
    std::atomic<int> next{0};
    std::vector<std::future<void>> workers;
    for (int w = 0; w < parallel; ++w)
      workers.push_back(asio::co_spawn(runtime::io(), create_some(next, count, image, cmd, start), asio::use_future));
    for (auto& w : workers) w.get();
  }

  std::vector<std::string> ids() {
    engine::Json filters{{"label", {"tarnowick.bench=" + label}}};
    auto list = run(client->json({.path = "/containers/json", .query = {{"all", "1"}, {"filters", filters.dump()}}}));
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c["Id"].get<std::string>());
    return out;
  }

  void remove() {
    auto all = ids();
    std::atomic<std::size_t> next{0};
    std::vector<std::future<void>> workers;
    for (int w = 0; w < parallel; ++w)
      workers.push_back(asio::co_spawn(runtime::io(), remove_some(next, all), asio::use_future));
    for (auto& w : workers) w.get();
    std::fprintf(stderr, "removed %zu containers\n", all.size());
  }

 private:
  // Workers that take the next index until all are done.
  asio::awaitable<void> create_some(std::atomic<int>& next, int count, std::string image, std::vector<std::string> cmd,
                                    bool start) {
    for (int i = next++; i < count; i = next++) {
      // Built before the co_await: GCC 12 mishandles braced lists inside it.
      engine::Json labels = labels_of ? labels_of(i) : engine::Json::object();
      labels["tarnowick.bench"] = label;
      engine::Json config{{"Image", image}, {"Cmd", cmd}, {"Labels", std::move(labels)}};
      engine::Request create{.method = engine::Method::post, .path = "/containers/create", .body = std::move(config)};
      auto created = co_await client->json(std::move(create));
      if (start) {
        engine::Request go{.method = engine::Method::post,
                           .path = engine::path({"containers", created["Id"].get<std::string>(), "start"})};
        co_await client->request(std::move(go));
      }
      if (i % 100 == 99) std::fprintf(stderr, "%s %d containers\n", start ? "started" : "created", i + 1);
    }
  }

  asio::awaitable<void> remove_some(std::atomic<std::size_t>& next, const std::vector<std::string>& all) {
    for (auto i = next++; i < all.size(); i = next++) {
      engine::Request remove{.method = engine::Method::delete_, .path = engine::path({"containers", all[i]})};
      remove.query = {{"force", "1"}};
      co_await client->request(std::move(remove));
    }
  }
};

// Opens the engine at `socket`, creates `count` containers running `cmd` (started
// when `start`), runs `body` with the client, and removes the containers whatever
// happened. 1 when the engine failed, else 0.
inline int with_containers(const std::string& socket, int count, std::vector<std::string> cmd, bool start,
                           const std::function<void(const std::shared_ptr<engine::Client>&)>& body) {
  int rc = 0;
  ContainerSet containers;
  try {
    containers.client = engine::Client::open(socket);
    run(containers.client->api_version());
    containers.create(count, std::move(cmd), start);
    body(containers.client);
  } catch (const engine::EngineError& e) {
    std::fprintf(stderr, "engine: %s\n", e.what());
    rc = 1;
  }
  try {
    if (containers.client) containers.remove();
  } catch (const engine::EngineError& e) {
    std::fprintf(stderr, "removing the containers failed: %s\n", e.what());
    rc = 1;
  }
  return rc;
}

}  // namespace bench
