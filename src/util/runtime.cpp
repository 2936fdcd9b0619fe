#include "util/runtime.hpp"

#include <boost/asio/executor_work_guard.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace runtime {
namespace {

constexpr unsigned kWorkers = 1;

struct Runtime {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
  asio::thread_pool blocking{std::max(4u, std::thread::hardware_concurrency())};
  std::vector<std::thread> workers;

  Runtime() {
    // Commands wait on I/O almost all the time and blocking work has a pool of its own,
    // so one thread serves them; every further thread mostly adds wake-ups between
    // threads (one small exchange with the engine cost 71 us of CPU with one thread,
    // 141 us with two; a poll of 100 containers' readings 21, 42 and 53 ms with one,
    // two and eight). Work that computes for long belongs on the blocking pool.
    unsigned n = kWorkers;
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
};

// Created on first use and never destroyed: a handle that outlives shutdown (an
// AppState member dropped at exit, say) may still post to the io_context, which then
// only queues the work; a destroyed one would be written to after its end.
std::atomic<Runtime*> created{nullptr};

Runtime& get() {
  static Runtime* const instance = [] {
    auto* r = new Runtime();
    created = r;
    return r;
  }();
  return *instance;
}

std::once_flag stopped;

// The last resort for a program that did not call shutdown() before returning from main:
// threads still running when the statics go would outlive what they use. It runs late,
// after OpenSSL's exit-time clean-up and the statics made since the runtime's, so every
// program stops the runtime itself (app::run; the test programs, tests/runtime_stop.cpp).
struct StopAtExit {
  ~StopAtExit() { shutdown(); }
} stop_at_exit;

}  // namespace

asio::io_context& io() { return get().io; }
asio::thread_pool& blocking_pool() { return get().blocking; }

void shutdown() {
  if (Runtime* r = created.load()) std::call_once(stopped, [r] { r->stop(); });
}

}  // namespace runtime
