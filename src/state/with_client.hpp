#pragma once
// What with_engine and with_kube share: get the client, run
// `body(client, args...)` on it and turn the client's own error type, thrown
// by the body, into the command's error. A body answering awaitable<T> gives
// Result<T>; one answering awaitable<Result<T>> keeps its own errors. The
// arguments are moved into the call, so a body takes them by value.
#include "dispatch/result.hpp"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <type_traits>

namespace state::with_client_detail {

template <class A>
struct awaited;
template <class T>
struct awaited<boost::asio::awaitable<T>> {
  using type = T;
};

template <class T>
struct as_result {
  using type = dispatch::Result<T>;
};
template <class T>
struct as_result<dispatch::Result<T>> {
  using type = dispatch::Result<T>;
};

template <class Client, class Body, class... Args>
using value_of = typename awaited<std::invoke_result_t<Body&, Client&, Args&&...>>::type;

template <class Client, class Body, class... Args>
using result_of = typename as_result<value_of<Client, Body, Args...>>::type;

// `get()` answers the client (a pointer) or the command's error, unchanged;
// `to_app_error` maps the `Error` the body throws; any other exception passes.
template <class Error, auto to_app_error, class Client, class Get, class Body, class... Args>
boost::asio::awaitable<result_of<Client, Body, Args...>> with_client(Get get, Body body, Args... args) {
  using Value = value_of<Client, Body, Args...>;
  using Out = result_of<Client, Body, Args...>;
  auto client = co_await get();
  if (!client) co_return std::move(client.error());
  try {
    if constexpr (std::is_void_v<Value>) {
      co_await std::invoke(body, *client.value(), std::move(args)...);
      co_return Out{};
    } else {
      co_return co_await std::invoke(body, *client.value(), std::move(args)...);
    }
  } catch (const Error& e) {
    co_return to_app_error(e);
  }
}

}  // namespace state::with_client_detail
