#include "util/runtime.hpp"

#include <boost/asio/executor_work_guard.hpp>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace runtime {
namespace {

struct Runtime {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
  asio::thread_pool blocking{std::max(4u, std::thread::hardware_concurrency())};
  std::vector<std::thread> workers;

  Runtime() {
    unsigned n = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    for (unsigned i = 0; i < n; ++i) workers.emplace_back([this] { io.run(); });
  }
  void stop() {
    guard.reset();
    io.stop();
    for (auto& w : workers)
      if (w.joinable()) w.join();
    workers.clear();
    blocking.stop();
    blocking.join();
  }
  ~Runtime() { stop(); }
};

std::mutex start_mutex;
std::unique_ptr<Runtime> instance;

Runtime& get() {
  std::lock_guard lock(start_mutex);
  if (!instance) instance = std::make_unique<Runtime>();
  return *instance;
}

}  // namespace

asio::io_context& io() { return get().io; }
asio::thread_pool& blocking_pool() { return get().blocking; }

void shutdown() {
  std::unique_ptr<Runtime> rt;
  {
    std::lock_guard lock(start_mutex);
    rt = std::move(instance);
  }
  if (rt) rt->stop();
}

}  // namespace runtime
