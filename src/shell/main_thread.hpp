#pragma once
// Carries work from any thread to the GTK main loop, in the order it was posted.
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace shell {

void run_on_main(std::function<void()> fn);

namespace detail {
struct Unit {};
}  // namespace detail

// Runs f on the main thread and resumes the awaiting task on its own executor
// with f's result (an empty Unit for void); an exception thrown by f reaches
// the task. Pass a named callable when it owns anything with a destructor:
// GCC 12 destroys such a temporary twice when it is an argument inside a
// co_await expression.
template <class F>
boost::asio::awaitable<std::invoke_result_t<F>> on_main(F f) {
  namespace asio = boost::asio;
  using R = std::invoke_result_t<F>;
  using Carried = std::conditional_t<std::is_void_v<R>, detail::Unit, R>;
  auto initiate = [f = std::move(f)](auto handler) mutable {
    using Handler = decltype(handler);
    // The executor to resume on is taken before the handler moves.
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    struct Pending {
      Handler handler;
      decltype(work) guard;
    };
    auto pending = std::make_shared<Pending>(Pending{std::move(handler), std::move(work)});
    run_on_main([f = std::move(f), pending]() mutable {
      std::exception_ptr failure;
      Carried value{};
      try {
        if constexpr (std::is_void_v<R>) f();
        else value = f();
      } catch (...) {
        failure = std::current_exception();
      }
      auto ex = pending->guard.get_executor();
      asio::post(ex, [pending, failure, value = std::move(value)]() mutable {
        auto handler = std::move(pending->handler);
        pending->guard.reset();
        std::move(handler)(failure, std::move(value));
      });
    });
  };
  // Held in a local: GCC 12 mishandles this operation as a temporary of the co_await.
  auto operation = asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr, Carried)>(
      std::move(initiate), asio::use_awaitable);
  Carried result = co_await std::move(operation);
  if constexpr (!std::is_void_v<R>) co_return result;
}

}  // namespace shell
