#include "util/level_signal.hpp"

#include "util/nothrow_awaitable.hpp"

#include <boost/asio/error.hpp>

namespace util {

namespace asio = boost::asio;

LevelSignal::LevelSignal(const asio::any_io_executor& executor) : timer_(executor) {
  timer_.expires_at(asio::steady_timer::time_point::max());
}

void LevelSignal::raise() {
  if (raised_) return;
  raised_ = true;
  // Ends the waits in progress; a timer in the past ends later waits at once.
  timer_.expires_at(asio::steady_timer::time_point::min());
}

asio::awaitable<void> LevelSignal::wait() {
  while (!raised_) {
    auto [ec] = co_await timer_.async_wait(util::nothrow_awaitable);
    // Aborted without a raise: the wait itself was cancelled.
    if (!raised_ && ec == asio::error::operation_aborted) throw boost::system::system_error(ec);
  }
}

std::shared_ptr<TaskSet> TaskSet::create(const asio::any_io_executor& executor) {
  return std::shared_ptr<TaskSet>(new TaskSet(executor));
}

TaskSet::TaskSet(const asio::any_io_executor& executor)
    : executor_(executor), idle_(std::make_shared<LevelSignal>(executor)) {
  idle_->raise();
}

void TaskSet::spawn(asio::awaitable<void> task) {
  if (live_++ == 0) idle_ = std::make_shared<LevelSignal>(executor_);
  asio::co_spawn(executor_, run(std::move(task)), asio::detached);
}

asio::awaitable<void> TaskSet::run(asio::awaitable<void> task) {
  auto self = shared_from_this();
  try {
    co_await std::move(task);
  } catch (...) {
  }
  if (--live_ == 0) idle_->raise();
}

asio::awaitable<void> TaskSet::join() {
  auto self = shared_from_this();
  while (live_ > 0) {
    auto idle = idle_;  // a spawn meanwhile puts a new one in place; this one stays raised
    co_await idle->wait();
  }
}

}  // namespace util
