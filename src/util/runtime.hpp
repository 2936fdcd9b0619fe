#pragma once
// The asynchronous runtime: one io_context run by one worker thread for
// commands and background tasks, and a separate pool for blocking work
// (process runs, archive walks, file writes, curl).
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <optional>
#include <type_traits>

namespace runtime {

namespace asio = boost::asio;

// Started on first use; stopped by shutdown() (also at exit), after which work
// posted to it is queued and never run.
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
}  // namespace detail

// Runs f on the blocking pool and resumes the caller on its own executor; an
// exception thrown by f reaches the caller. R needs no default constructor.
//
// GCC 12 destroys a temporary with a destructor twice when it is an argument
// inside a co_await expression: name the callable before awaiting
// (`auto work = [..]{..}; co_await run_blocking(std::move(work));`).
template <class F>
asio::awaitable<std::invoke_result_t<F>> run_blocking(F f) {
  auto task = detail::call_boxed(std::move(f));
  auto spawned = asio::co_spawn(blocking_pool(), std::move(task), asio::use_awaitable);
  auto boxed = co_await std::move(spawned);
  if constexpr (!std::is_void_v<std::invoke_result_t<F>>) co_return std::move(*boxed);
}

// Starts a detached task on the runtime.
template <class Awaitable>
void spawn(Awaitable&& task) {
  asio::co_spawn(io(), std::forward<Awaitable>(task), asio::detached);
}

}  // namespace runtime
