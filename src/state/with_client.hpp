#pragma once
// What with_engine and with_kube share: get the client, run
// `body(client, args...)` on it and turn the client's own error type, thrown
// by the body, into the command's error. A body answering awaitable<T> gives
// Result<T>; one answering awaitable<Result<T>> keeps its own errors. The
// arguments are moved into the call, so a body takes them by value.
#include "dispatch/result.hpp"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <tuple>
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

template <class T>
struct result_value;
template <class T>
struct result_value<dispatch::Result<T>> {
  using type = T;
};

template <class Client, class Body, class... Args>
using value_of = typename awaited<std::invoke_result_t<Body&, Client&, Args&&...>>::type;

// The getter and the body with its arguments, behind one interface so that the
// coroutine below is compiled once per client and value type, not per command.
// It lives in that coroutine's frame until the body's work is done, so a body
// may keep references to its arguments.
template <class ClientPtr, class Client, class Value>
struct BoundCall {
  virtual ~BoundCall() = default;
  virtual boost::asio::awaitable<dispatch::Result<ClientPtr>> client() = 0;
  virtual boost::asio::awaitable<Value> start(Client& client) = 0;
};

template <class ClientPtr, class Client, class Value, class Get, class Body, class... Args>
struct Bound final : BoundCall<ClientPtr, Client, Value> {
  template <class... Given>
  Bound(Get g, Body b, Given&&... a) : get(std::move(g)), body(std::move(b)), args(std::forward<Given>(a)...) {}
  boost::asio::awaitable<dispatch::Result<ClientPtr>> client() override { return get(); }
  boost::asio::awaitable<Value> start(Client& client) override {
    return std::apply([&](Args&... a) { return std::invoke(body, client, std::move(a)...); }, args);
  }
  Get get;
  Body body;
  std::tuple<Args...> args;
};

template <class Error, auto to_app_error, class ClientPtr, class Client, class Value>
boost::asio::awaitable<typename as_result<Value>::type> run_bound(std::unique_ptr<BoundCall<ClientPtr, Client, Value>> call) {
  using Out = typename as_result<Value>::type;
  auto client = co_await call->client();
  if (!client) co_return std::move(client.error());
  try {
    if constexpr (std::is_void_v<Value>) {
      co_await call->start(*client.value());
      co_return Out{};
    } else {
      co_return co_await call->start(*client.value());
    }
  } catch (const Error& e) {
    co_return to_app_error(e);
  }
}

// `get()` answers the client (a pointer) or the command's error, unchanged;
// `to_app_error` maps the `Error` the body throws; any other exception passes.
template <class Error, auto to_app_error, class Client, class Get, class Body, class... Args>
auto with_client(Get get, Body body, Args&&... args) {
  using Value = value_of<Client, Body, std::decay_t<Args>...>;
  using ClientPtr = typename result_value<typename awaited<std::invoke_result_t<Get&>>::type>::type;
  using Call = BoundCall<ClientPtr, Client, Value>;
  // The arguments are moved (or copied, when given as lvalues) once, into the bound call.
  std::unique_ptr<Call> call = std::make_unique<Bound<ClientPtr, Client, Value, Get, Body, std::decay_t<Args>...>>(
      std::move(get), std::move(body), std::forward<Args>(args)...);
  return run_bound<Error, to_app_error, ClientPtr, Client, Value>(std::move(call));
}

}  // namespace state::with_client_detail
