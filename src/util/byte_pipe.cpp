/*
 * Passes chunks through one mutex-guarded queue whose two sides wait differently: threads on the
 * condition variable changed_, coroutines on the channel bell_. A change is made under the mutex
 * before it is signalled, and a woken side checks the state again, so a stale signal does no harm.
 * finish and fail end the writing side, close the reading side.
 */
#include "util/byte_pipe.hpp"

#include "util/runtime.hpp"

#include <boost/asio/use_awaitable.hpp>

namespace util {

namespace asio = boost::asio;

BytePipe::BytePipe(std::size_t capacity) : bell_(runtime::io(), 1), capacity_(capacity) {}

// The last chunk let in may overshoot: with capacity 10 and 9 bytes held, a chunk of 8 still
// enters and makes 17.
bool BytePipe::room() const { return chunks_.empty() || held_ < capacity_; }

// The channel keeps one ring; when it is full try_send adds nothing, and the ring already there
// makes the coroutine look again.
void BytePipe::wake_async() { bell_.try_send(boost::system::error_code{}); }

asio::awaitable<bool> BytePipe::async_push(std::string chunk) {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) co_return false;
      if (room()) {
        held_ += chunk.size();
        chunks_.push_back(std::move(chunk));
        changed_.notify_all();
        co_return true;
      }
    }
    // The bell may hold a ring from before the check: the loop then looks again.
    co_await bell_.async_receive(asio::use_awaitable);
  }
}

bool BytePipe::push(std::string chunk) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return closed_ || room(); });
  if (closed_) return false;
  held_ += chunk.size();
  chunks_.push_back(std::move(chunk));
  lock.unlock();
  wake_async();
  return true;
}

void BytePipe::finish() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
  wake_async();
}

void BytePipe::fail(std::string reason) {
  {
    std::lock_guard lock(mutex_);
    // The first end counts: after finish or an earlier fail, a new reason is ignored.
    if (!finished_) failure_ = std::move(reason);
    finished_ = true;
  }
  changed_.notify_all();
  wake_async();
}

asio::awaitable<std::optional<std::string>> BytePipe::async_pop() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (!chunks_.empty()) {
        std::string chunk = std::move(chunks_.front());
        chunks_.pop_front();
        held_ -= chunk.size();
        changed_.notify_all();
        co_return chunk;
      }
      // Reached only with an empty queue, so held chunks come out before the failure.
      if (failure_) throw PipeFailed(*failure_);
      if (finished_ || closed_) co_return std::nullopt;
    }
    co_await bell_.async_receive(asio::use_awaitable);
  }
}

std::optional<std::string> BytePipe::pop() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !chunks_.empty() || finished_ || closed_; });
  if (chunks_.empty()) {
    if (failure_) throw PipeFailed(*failure_);
    return std::nullopt;
  }
  std::string chunk = std::move(chunks_.front());
  chunks_.pop_front();
  held_ -= chunk.size();
  lock.unlock();
  wake_async();
  return chunk;
}

void BytePipe::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    chunks_.clear();
    held_ = 0;
  }
  changed_.notify_all();
  wake_async();
}

bool BytePipe::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace util
