#pragma once
// The asynchronous runtime: one io_context run by a small worker pool for
// commands and background tasks, and a separate pool for blocking work
// (process runs, archive walks, file writes, curl).
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <type_traits>

namespace runtime {

namespace asio = boost::asio;

// Started on first use; stopped by shutdown().
asio::io_context& io();
asio::thread_pool& blocking_pool();
void shutdown();

// Runs f on the blocking pool and resumes the caller on its own executor;
// an exception thrown by f reaches the caller.
template <class F>
asio::awaitable<std::invoke_result_t<F>> run_blocking(F f) {
  using R = std::invoke_result_t<F>;
  co_return co_await asio::co_spawn(
      blocking_pool(),
      [f = std::move(f)]() mutable -> asio::awaitable<R> {
        if constexpr (std::is_void_v<R>) {
          f();
          co_return;
        } else {
          co_return f();
        }
      },
      asio::use_awaitable);
}

// Starts a detached task on the runtime.
template <class Awaitable>
void spawn(Awaitable&& task) {
  asio::co_spawn(io(), std::forward<Awaitable>(task), asio::detached);
}

}  // namespace runtime
