#include "util/oneshot.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace runtime_cases {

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

using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

boost::asio::awaitable<int> wait_on_strand(std::chrono::milliseconds delay) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, delay);
  co_await timer.async_wait(boost::asio::use_awaitable);
  co_return 1;
}

TEST(RunOn, CancellingTheCallerEndsTheWorkOnTheStrand) {
  using namespace boost::asio::experimental::awaitable_operators;
  auto strand = boost::asio::make_strand(runtime::io());
  auto started = std::chrono::steady_clock::now();
  auto first = run_on_runtime([](Strand strand) -> boost::asio::awaitable<std::size_t> {
    auto slow = runtime::run_on(strand, wait_on_strand(std::chrono::seconds(30)));
    auto quick = wait_on_strand(std::chrono::milliseconds(10));
    auto woke = co_await (std::move(slow) || std::move(quick));
    co_return woke.index();
  }(strand));
  EXPECT_EQ(first, 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// The caller is cancelled from another thread while its work still runs on the
// strand, and the work then ends on its own: the cancellation handed on is
// queued behind the work's end and must find nothing freed when it runs
// (co_spawn's own forwarding crashed here). The caller's next wait reuses its
// cancellation slot, which is what freed the memory.
TEST(RunOn, ACancellationQueuedBehindTheWorksEndIsHarmless) {
  auto strand = boost::asio::make_strand(runtime::io());
  boost::asio::cancellation_signal cancel;
  auto work = [](boost::asio::cancellation_signal& cancel) -> boost::asio::awaitable<int> {
    std::thread([&] { cancel.emit(boost::asio::cancellation_type::terminal); }).join();
    co_return 1;
  };
  auto caller = [](Strand strand, boost::asio::awaitable<int> work) -> boost::asio::awaitable<int> {
    auto on_strand = runtime::run_on(strand, std::move(work));
    int got = co_await std::move(on_strand);
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::milliseconds(20));
    boost::system::error_code ec;
    co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
    co_return got;
  };
  auto done = boost::asio::co_spawn(runtime::io(), caller(strand, work(cancel)),
                                    boost::asio::bind_cancellation_slot(cancel.slot(), boost::asio::use_future));
  EXPECT_THROW(done.get(), boost::system::system_error) << "the caller still sees that it was cancelled";
}

}  // namespace runtime_cases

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
  // The child starts the program afresh: forked from a process whose runtime already runs
  // (any earlier test in the same process), it would hold the runtime without its threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(fire_after_shutdown_then_exit(), ::testing::ExitedWithCode(7), "");
}
