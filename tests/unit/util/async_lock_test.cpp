// The coroutine locks and the one-shot signal, driven step by step on a
// private single-threaded io_context so that the order of waiters is exact.
#include "util/async_lock.hpp"
#include "util/nothrow_awaitable.hpp"
#include "util/oneshot.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace async_lock_cases {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

// Drives tasks against the locks and the signal one step at a time and records who got in, in
// which order. `start` launches a task and runs it up to its first real wait, so the order of the
// calls is the order in the queue. A test then releases a guard, cancels a wait or fires a signal,
// and `settle` runs whatever that made ready. Only the test with many threads leaves this scheme
// and uses a pool to look for overlaps.
struct Driver {
  asio::io_context io;
  std::vector<std::string> events;
  // Starts a task and runs it until it waits.
  template <class F>
  void start(F f) {
    // co_spawn keeps the callable until its coroutine ends, so the lambda's captures stay valid
    // across waits. What they refer to must still outlive the task.
    asio::co_spawn(io, std::move(f), asio::detached);
    settle();
  }
  // Runs what is ready (the context stops whenever it runs out of work).
  void settle() {
    // Without the restart, a poll on a stopped context returns at once and the tasks made ready
    // since would not run.
    io.restart();
    // poll does not block for timers, so a task in a timed wait is left waiting.
    io.poll();
  }
};

TEST(AsyncMutex, WaitersAreServedInArrivalOrderAndTheHolderMayAwait) {
  Driver d;
  util::Mutex<int> m(0);
  // Taken before any task starts, so all four have to queue, in the order 1 to 4.
  auto holder = m.try_lock();
  ASSERT_TRUE(holder);
  for (int i = 1; i <= 4; ++i) {
    // `i` is copied because the loop goes on while the task waits; the rest is shared by
    // reference.
    d.start([&, i]() -> asio::awaitable<void> {
      auto g = co_await m.lock();
      d.events.push_back("got " + std::to_string(i));
      // Hold across a wait of our own: nobody else may get in meanwhile.
      asio::steady_timer t(co_await asio::this_coro::executor, 1ms);
      co_await t.async_wait(asio::use_awaitable);
      *g += 1;
      d.events.push_back("done " + std::to_string(i));
    });
  }
  EXPECT_TRUE(d.events.empty());
  EXPECT_FALSE(m.try_lock()) << "held, with waiters";
  holder.reset();
  // run, unlike `settle`, blocks through the four 1 ms waits. Each "got" must be followed directly
  // by its own "done", or two tasks held the lock at once.
  d.io.run();
  EXPECT_EQ(d.events, (std::vector<std::string>{"got 1", "done 1", "got 2", "done 2", "got 3", "done 3", "got 4",
                                                "done 4"}));
  auto g = m.try_lock();
  ASSERT_TRUE(g);
  // One increment from each of the four holders. The first star opens the optional, the second the
  // guard.
  EXPECT_EQ(**g, 4);
}

TEST(AsyncMutex, TryLockFailsWhileOthersWaitEvenWhenFree) {
  Driver d;
  util::Mutex<int> m;
  auto holder = m.try_lock();
  bool got = false;
  d.start([&]() -> asio::awaitable<void> {
    auto g = co_await m.lock();
    got = true;
  });
  holder.reset();  // hands over to the waiter; its completion is posted
  EXPECT_FALSE(m.try_lock()) << "the lock passed to the waiter, no barging";
  // Runs the posted completion: the waiter gets its guard and drops it as the task ends, so the
  // lock is free again below.
  d.settle();
  EXPECT_TRUE(got);
  EXPECT_TRUE(m.try_lock());
}

TEST(AsyncMutex, CancelledWaiterLeavesTheQueueAndNeverHoldsTheLock) {
  Driver d;
  util::Mutex<int> m;
  auto holder = m.try_lock();
  std::string outcome;
  d.start([&]() -> asio::awaitable<void> {
    asio::steady_timer t(co_await asio::this_coro::executor, 5ms);
    // The operator waits for whichever side finishes first and cancels the other. The lock is held
    // throughout, so after 5 ms the timer wins, the index is 1, and the wait for the lock is
    // withdrawn.
    auto r = co_await (m.lock() || t.async_wait(asio::use_awaitable));
    outcome = r.index() == 0 ? "locked" : "timed out";
  });
  bool second = false;
  // Queued behind the task that will give up. If that one stayed in the queue, the release below
  // would hand the lock to nobody and this task would hang.
  d.start([&]() -> asio::awaitable<void> {
    auto g = co_await m.lock();
    second = true;
  });
  while (outcome.empty()) d.io.run_one();
  EXPECT_EQ(outcome, "timed out");
  EXPECT_FALSE(second);
  holder.reset();
  d.settle();
  EXPECT_TRUE(second) << "the waiter behind the cancelled one got the lock";
  EXPECT_TRUE(m.try_lock()) << "nobody still holds it";
}

TEST(AsyncRwLock, ReadersShareButAWaitingWriterHoldsBackLaterReaders) {
  Driver d;
  util::RwLock<std::vector<int>> lock;
  auto r1 = lock.try_read();
  auto r2 = lock.try_read();
  ASSERT_TRUE(r1 && r2) << "two readers at once";
  EXPECT_FALSE(lock.try_write());

  d.start([&]() -> asio::awaitable<void> {
    auto w = co_await lock.write();
    // Lets the reader show its place: a size of 1 means it ran after the write, 0 that it overtook
    // the writer.
    w->push_back(1);
    d.events.push_back("writer");
  });
  d.start([&]() -> asio::awaitable<void> {
    auto r = co_await lock.read();
    d.events.push_back("late reader saw " + std::to_string(r->size()));
  });
  EXPECT_FALSE(lock.try_read()) << "a writer waits: new readers queue behind it";
  // One of two readers leaves. The writer needs both gone, so nothing may move yet.
  r1.reset();
  d.settle();
  EXPECT_TRUE(d.events.empty()) << "one reader still holds";
  r2.reset();
  d.io.run();
  EXPECT_EQ(d.events, (std::vector<std::string>{"writer", "late reader saw 1"}));
}

TEST(AsyncRwLock, ReadersBehindACancelledWriterGoAhead) {
  Driver d;
  util::RwLock<int> lock;
  auto r1 = lock.try_read();
  std::string writer;
  // The writer gives up when the test says so, not after a time: on a loaded machine a short
  // limit could pass before the reader has queued behind it.
  asio::steady_timer give_up(d.io, asio::steady_timer::time_point::max());
  // Cancelling the timer ends its wait with an error code. The non-throwing token turns that into
  // a normal result, which lets this side win; an exception would count as a failed branch and the
  // wait for the lock would go on.
  d.start([&]() -> asio::awaitable<void> {
    auto r = co_await (lock.write() || give_up.async_wait(util::nothrow_awaitable));
    writer = r.index() == 0 ? "wrote" : "gave up";
  });
  bool reader = false;
  d.start([&]() -> asio::awaitable<void> {
    auto r = co_await lock.read();
    reader = true;
  });
  EXPECT_FALSE(reader) << "a reader waits behind a waiting writer";
  give_up.cancel();
  // `r1` is still held here, so the reader can only get in by sharing with it once the writer has
  // left the queue.
  d.settle();
  EXPECT_EQ(writer, "gave up");
  EXPECT_TRUE(reader) << "the reader no longer waits for a writer that left";
}

TEST(AsyncMutex, ManyThreadsNeverOverlap) {
  asio::thread_pool pool(8);
  util::Mutex<int> m(0);
  // `inside` counts the tasks between lock and release. A previous value other than 0 in fetch_add
  // means that somebody else was there too.
  std::atomic<int> inside{0}, overlaps{0}, done{0};
  constexpr int tasks = 200;
  for (int i = 0; i < tasks; ++i) {
    asio::co_spawn(pool, [&]() -> asio::awaitable<void> {
      for (int k = 0; k < 20; ++k) {
        auto g = co_await m.lock();
        if (inside.fetch_add(1) != 0) overlaps++;
        *g += 1;
        inside.fetch_sub(1);
      }
      done++;
    }, asio::detached);
  }
  // Returns only when the pool's tasks have ended, so the locals they refer to are still alive,
  // and the checks below see final values.
  pool.join();
  EXPECT_EQ(done.load(), tasks);
  EXPECT_EQ(overlaps.load(), 0);
  // 200 tasks times 20 rounds give 4000. The guarded number is a plain int, so overlapping
  // increments could be lost and lower it.
  EXPECT_EQ(**m.try_lock(), tasks * 20);
}

TEST(Oneshot, WaitEndsWhenFiredOrWhenTheSenderIsDropped) {
  struct Case {
    const char* name;
    bool fire;
    util::OneshotOutcome expected;
  };
  for (const Case& c : {Case{"fired", true, util::OneshotOutcome::fired},
                        Case{"dropped", false, util::OneshotOutcome::dropped}}) {
    SCOPED_TRACE(c.name);
    Driver d;
    // Named members, not a structured binding: clang 14 cannot capture those in a lambda.
    auto pair = util::make_oneshot();
    auto& tx = pair.sender;
    auto& rx = pair.receiver;
    std::optional<util::OneshotOutcome> got;
    // `got` stays empty as long as the wait has not ended, which separates waiting from either
    // outcome.
    d.start([&]() -> asio::awaitable<void> { got = co_await rx.wait(); });
    EXPECT_FALSE(got);
    EXPECT_FALSE(rx.done());
    if (c.fire)
      EXPECT_TRUE(tx.fire());
    else
      tx = util::OneshotSender();
    d.settle();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.expected);
    EXPECT_TRUE(rx.done());
  }
}

TEST(Oneshot, FiringAfterTheReceiverIsGoneDoesNothingAndASenderFiresOnce) {
  auto [tx, rx] = util::make_oneshot();
  // Assigning an empty receiver destroys the real one, so the sender is left without a partner.
  rx = util::OneshotReceiver();
  // The failed attempt uses the sender up as well, as the next two checks show.
  EXPECT_FALSE(tx.fire());
  EXPECT_FALSE(tx.valid());
  EXPECT_FALSE(tx.fire()) << "used up";

  auto pair = util::make_oneshot();
  EXPECT_TRUE(pair.sender.fire());
  EXPECT_TRUE(pair.receiver.done()) << "a signal fired before the wait is still seen";
}

TEST(Oneshot, ACancelledWaitLeavesTheSignalUsable) {
  // `turn_wait` loses a race on every turn of a hot loop: it must end without throwing.
  struct Case {
    const char* name;
    bool turn;
    bool throws;
  };
  for (const Case& c : {Case{"wait", false, true}, Case{"turn_wait", true, false}}) {
    SCOPED_TRACE(c.name);
    Driver d;
    auto pair = util::make_oneshot();
    auto& tx = pair.sender;
    auto& rx = pair.receiver;
    std::string first;
    bool threw = false;
    std::optional<util::OneshotOutcome> lost;
    // The exception is caught inside, so both kinds of wait end this coroutine normally after
    // cancellation and leave their trace in `threw` or `lost`.
    auto waiting = [&]() -> asio::awaitable<void> {
      try {
        auto wait = c.turn ? rx.turn_wait() : rx.wait();
        // An awaitable can only be moved, and is awaited once.
        lost = co_await std::move(wait);
      } catch (const boost::system::system_error& e) {
        // Only the cancellation code counts; another error would leave `threw` false and fail the
        // first case.
        threw = e.code() == asio::error::operation_aborted;
      }
    };
    d.start([&]() -> asio::awaitable<void> {
      asio::steady_timer t(co_await asio::this_coro::executor, 2ms);
      auto r = co_await (waiting() || t.async_wait(asio::use_awaitable));
      first = r.index() == 0 ? "signal" : "timer";
    });
    while (first.empty()) d.io.run_one();
    EXPECT_EQ(first, "timer");
    EXPECT_EQ(threw, c.throws);
    if (!c.throws) {
      // A cancelled `turn_wait` reports `dropped` although the sender is still there, so its
      // caller cannot tell the two apart by this value.
      EXPECT_EQ(lost, util::OneshotOutcome::dropped);
    }
    std::optional<util::OneshotOutcome> second;
    // Waits again on the same receiver: the cancelled wait must have neither used up the signal
    // nor stayed registered in the new one's place.
    d.start([&]() -> asio::awaitable<void> { second = co_await rx.wait(); });
    tx.fire();
    d.settle();
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, util::OneshotOutcome::fired);
  }
}

}  // namespace async_lock_cases
