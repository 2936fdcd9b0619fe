// Work carried to the main loop: run_on_main keeps posting order, and a task
// awaiting on_main resumes with the value (or the exception) of the work.
#include "shell/main_thread.hpp"
#include "util/runtime.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace main_thread_cases {

// Runs the default main context until `done` or a few seconds have passed.
void spin_until(const std::atomic<bool>& done) {
  auto deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!done && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
}

TEST(MainThread, TasksAwaitWorkOnTheMainLoopAndGetItsOutcome) {
  const auto main_id = std::this_thread::get_id();
  std::atomic<bool> done{false};
  std::atomic<int> seen{0};
  std::string failure;
  for (int i = 0; i < 50; ++i) {
    runtime::spawn([&, i]() -> boost::asio::awaitable<void> {
      bool on_main_thread = false;
      co_await shell::on_main([&] { on_main_thread = std::this_thread::get_id() == main_id; });
      int doubled = co_await shell::on_main([i] { return i * 2; });
      std::string caught;
      try {
        co_await shell::on_main([]() -> int { throw std::runtime_error("no window"); });
      } catch (const std::exception& e) {
        caught = e.what();
      }
      if (!on_main_thread || doubled != i * 2 || caught != "no window") failure = "wrong outcome";
      if (++seen == 50) done = true;
    });
  }
  spin_until(done);
  EXPECT_EQ(seen, 50);
  EXPECT_EQ(failure, "");
}

}  // namespace main_thread_cases
