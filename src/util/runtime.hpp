#pragma once
// The asynchronous runtime: one io_context run by one worker thread for
// commands and background tasks, and a separate pool for blocking work
// (process runs, archive walks, file writes, curl).
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>
#include <optional>
#include <type_traits>

namespace runtime {

namespace asio = boost::asio;

// Started on first use; stopped by shutdown(), which a program calls before it
// returns from main (a stop at exit comes too late to be relied on: runtime.cpp),
// after which work posted to it is queued and never run.
asio::io_context& io();
asio::thread_pool& blocking_pool();
void shutdown();

namespace detail {
// The callable travels as a coroutine parameter, so the frame owns it: a
// capturing coroutine lambda would leave its captures in a temporary.
template <class F, class R = std::invoke_result_t<F>>
asio::awaitable<std::optional<std::conditional_t<std::is_void_v<R>, bool, R>>> call_boxed(F f) {
  if constexpr (std::is_void_v<R>) {
    f();
    co_return true;
  } else {
    co_return f();
  }
}

// Carries a caller's cancellation to work running on another executor. Boost
// 1.81's own forwarding in co_spawn queues a pointer into the caller's slot,
// which is gone once the work completed first (a crash seen when a transfer
// failed while its reply was still being read); here the queued call owns the
// relay, and `done` (only touched on the work's executor) drops a late one.
struct CancelRelay {
  asio::cancellation_signal signal;
  bool done = false;
};

template <class T>
asio::awaitable<T> relayed(std::shared_ptr<CancelRelay> relay, asio::awaitable<T> work) {
  struct Done {
    CancelRelay& relay;
    ~Done() { relay.done = true; }
  } done{*relay};
  co_return co_await std::move(work);
}
}  // namespace detail

// Awaits `work` run on `ex` (a connection's strand), resuming the caller on its
// own executor; cancelling the caller cancels the work.
template <class Executor, class T>
asio::awaitable<T> run_on(Executor ex, asio::awaitable<T> work) {
  auto relay = std::make_shared<detail::CancelRelay>();
  auto state = co_await asio::this_coro::cancellation_state;
  auto slot = state.slot();
  if (slot.is_connected())
    slot.assign([relay, ex](asio::cancellation_type type) {
      asio::dispatch(ex, [relay, type] {
        if (!relay->done) relay->signal.emit(type);
      });
    });
  struct Unhook {
    asio::cancellation_slot slot;
    ~Unhook() {
      if (slot.is_connected()) slot.clear();
    }
  } unhook{slot};
  auto spawned = asio::co_spawn(ex, detail::relayed(relay, std::move(work)),
                                asio::bind_cancellation_slot(relay->signal.slot(), asio::use_awaitable));
  co_return co_await std::move(spawned);
}

// Runs f on the blocking pool and resumes the caller on its own executor; an
// exception thrown by f reaches the caller. R needs no default constructor.
//
// GCC 12 destroys a temporary with a destructor twice when it is an argument
// inside a co_await expression: name the callable before awaiting
// (`auto work = [..]{..}; co_await run_blocking(std::move(work));`).
template <class F>
asio::awaitable<std::invoke_result_t<F>> run_blocking(F f) {
  auto task = detail::call_boxed(std::move(f));
  // Blocking work cannot be interrupted, so no cancellation is handed on (see
  // CancelRelay for why co_spawn's own forwarding is not used).
  auto spawned =
      asio::co_spawn(blocking_pool(), std::move(task), asio::bind_cancellation_slot(asio::cancellation_slot(), asio::use_awaitable));
  auto boxed = co_await std::move(spawned);
  if constexpr (!std::is_void_v<std::invoke_result_t<F>>) co_return std::move(*boxed);
}

// Starts a detached task on the runtime.
template <class Awaitable>
void spawn(Awaitable&& task) {
  asio::co_spawn(io(), std::forward<Awaitable>(task), asio::detached);
}

}  // namespace runtime
