#pragma once
// Locks for coroutines on the runtime. A task that waits for a lock yields to
// the runtime instead of blocking its thread; waiters are served strictly in
// the order in which they began to wait (a waiting writer holds back readers
// that come after it); a holder may keep a lock across its own co_awaits. A
// wait can be cancelled through the awaiting operation's cancellation slot
// (for instance the loser of `a || b`): the waiter leaves the queue and the
// wait ends with operation_aborted.
//
//   util::Mutex<std::map<std::string, int>> counts;
//   {
//     auto guard = co_await counts.lock();
//     (*guard)["a"] += 1;
//   }  // released here
//
//   util::RwLock<Table> table;
//   auto reader = co_await table.read();   // many at once
//   auto writer = co_await table.write();  // one, alone
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/system_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

namespace util {

namespace lock_detail {

// The queue behind both lock kinds. Shared holders may be many at once, an
// exclusive holder is alone.
class FairQueue {
 public:
  using Handler = boost::asio::any_completion_handler<void(boost::system::error_code)>;

  FairQueue();
  ~FairQueue();
  FairQueue(const FairQueue&) = delete;
  FairQueue& operator=(const FairQueue&) = delete;

  // Takes the lock only when that needs no waiting and nobody waits.
  bool try_acquire(bool shared);
  // Completes `handler` on `executor`, never inline, once the lock is held.
  void acquire(bool shared, boost::asio::any_io_executor executor, Handler handler);
  void release(bool shared);

  template <class Token>
  auto async_acquire(bool shared, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code)>(
        [this](auto handler, bool sh) {
          boost::asio::any_io_executor ex = boost::asio::get_associated_executor(handler, boost::asio::system_executor());
          acquire(sh, std::move(ex), Handler(std::move(handler)));
        },
        token, shared);
  }

 private:
  struct Core;
  std::shared_ptr<Core> core_;
};

// Releases on destruction; movable, not copyable.
class Hold {
 public:
  Hold() = default;
  Hold(FairQueue* queue, bool shared) : queue_(queue), shared_(shared) {}
  Hold(Hold&& other) noexcept : queue_(std::exchange(other.queue_, nullptr)), shared_(other.shared_) {}
  Hold& operator=(Hold&& other) noexcept {
    if (this != &other) {
      reset();
      queue_ = std::exchange(other.queue_, nullptr);
      shared_ = other.shared_;
    }
    return *this;
  }
  ~Hold() { reset(); }
  void reset() {
    if (queue_) std::exchange(queue_, nullptr)->release(shared_);
  }
  bool held() const { return queue_ != nullptr; }

 private:
  FairQueue* queue_ = nullptr;
  bool shared_ = false;
};

}  // namespace lock_detail

// A lock guard with access to the guarded value.
template <class V>
class LockGuard {
 public:
  LockGuard(lock_detail::Hold hold, V* value) : hold_(std::move(hold)), value_(value) {}
  V& operator*() const { return *value_; }
  V* operator->() const { return value_; }
  // Releases before the guard goes out of scope.
  void unlock() { hold_.reset(); }

 private:
  lock_detail::Hold hold_;
  V* value_;
};

// A value behind an asynchronous mutual-exclusion lock (one holder at a time).
template <class T>
class Mutex {
 public:
  using Guard = LockGuard<T>;

  template <class... Args>
  explicit Mutex(Args&&... args) : value_(std::forward<Args>(args)...) {}

  boost::asio::awaitable<Guard> lock() {
    co_await queue_.async_acquire(false, boost::asio::use_awaitable);
    co_return Guard(lock_detail::Hold(&queue_, false), &value_);
  }
  // Nothing when the lock is held or has waiters.
  std::optional<Guard> try_lock() {
    if (!queue_.try_acquire(false)) return std::nullopt;
    return Guard(lock_detail::Hold(&queue_, false), &value_);
  }

 private:
  lock_detail::FairQueue queue_;
  T value_;
};

// A value behind an asynchronous reader-writer lock: many readers at once, or
// one writer; served in arrival order.
template <class T>
class RwLock {
 public:
  using ReadGuard = LockGuard<const T>;
  using WriteGuard = LockGuard<T>;

  template <class... Args>
  explicit RwLock(Args&&... args) : value_(std::forward<Args>(args)...) {}

  boost::asio::awaitable<ReadGuard> read() {
    co_await queue_.async_acquire(true, boost::asio::use_awaitable);
    co_return ReadGuard(lock_detail::Hold(&queue_, true), &value_);
  }
  boost::asio::awaitable<WriteGuard> write() {
    co_await queue_.async_acquire(false, boost::asio::use_awaitable);
    co_return WriteGuard(lock_detail::Hold(&queue_, false), &value_);
  }
  std::optional<ReadGuard> try_read() {
    if (!queue_.try_acquire(true)) return std::nullopt;
    return ReadGuard(lock_detail::Hold(&queue_, true), &value_);
  }
  std::optional<WriteGuard> try_write() {
    if (!queue_.try_acquire(false)) return std::nullopt;
    return WriteGuard(lock_detail::Hold(&queue_, false), &value_);
  }

 private:
  lock_detail::FairQueue queue_;
  T value_;
};

}  // namespace util
