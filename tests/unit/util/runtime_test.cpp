#include "util/oneshot.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/use_future.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

struct NoDefault {
  explicit NoDefault(std::string v) : value(std::move(v)) {}
  std::string value;
};

template <class T>
T run_on_runtime(boost::asio::awaitable<T> task) {
  return boost::asio::co_spawn(runtime::io(), std::move(task), boost::asio::use_future).get();
}

TEST(RunBlocking, RunsOffTheRuntimeAndKeepsOwningCaptures) {
  auto big = std::make_shared<std::string>(1000, 'x');
  std::filesystem::path path = "/tmp/some/where";
  auto result = run_on_runtime([](std::shared_ptr<std::string> big, std::filesystem::path path)
                                   -> boost::asio::awaitable<std::string> {
    auto caller = std::this_thread::get_id();
    std::thread::id worker;
    auto work = [big, path, &worker] {
      worker = std::this_thread::get_id();
      return NoDefault(path.string() + ":" + std::to_string(big->size()));
    };
    NoDefault got = co_await runtime::run_blocking(std::move(work));
    EXPECT_NE(worker, caller);
    co_return got.value;
  }(big, path));
  EXPECT_EQ(result, "/tmp/some/where:1000");
}

TEST(RunBlocking, ExceptionsReachTheCaller) {
  auto failed = run_on_runtime([]() -> boost::asio::awaitable<bool> {
    try {
      auto work = [] { throw std::runtime_error("disk full"); };
      co_await runtime::run_blocking(std::move(work));
    } catch (const std::runtime_error& e) {
      co_return std::string(e.what()) == "disk full";
    }
    co_return false;
  }());
  EXPECT_TRUE(failed);
}

}  // namespace

// At exit the runtime stops before the application state goes; a signal fired by that
// state's teardown to a task still waiting on the runtime must neither hang nor crash.
// In a child process of its own, since it stops the runtime for good.
void fire_after_shutdown_then_exit() {
  auto [sender, receiver] = util::make_oneshot();
  auto waiting = std::make_shared<util::OneshotReceiver>(std::move(receiver));
  boost::asio::co_spawn(
      runtime::io(), [waiting]() -> boost::asio::awaitable<void> { co_await waiting->wait(); }, boost::asio::detached);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  runtime::shutdown();
  sender.fire();
  runtime::shutdown();  // a second stop does nothing
  std::exit(7);
}

TEST(RuntimeShutdown, WorkPostedAfterShutdownIsQueuedAndTheProcessEnds) {
  EXPECT_EXIT(fire_after_shutdown_then_exit(), ::testing::ExitedWithCode(7), "");
}
