#pragma once
// The one way a command calls the engine of the current connection:
//
//   table.add_task("start_container", params<std::string>("name"), [](AppState& app, std::string name) {
//     return state::with_engine(app, engine::api::start_container, std::move(name));
//   });
//
// with_engine gets the connection's engine client (a failure to get it is the
// result, unchanged), runs `body(client, args...)` on it and turns an
// EngineError the body throws into DockerApiError. A body answering
// awaitable<T> gives Result<T>; one answering awaitable<Result<T>> keeps its
// own errors. The arguments are moved into the call, so a body takes them by
// value. Inside a coroutine, name a lambda body before the co_await (see the
// coroutine rule in docs/architecture.md).
#include "dispatch/result.hpp"
#include "engine/error.hpp"
#include "state/client_registry.hpp"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <type_traits>

namespace state {

namespace with_engine_detail {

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

template <class Body, class... Args>
using value_of = typename awaited<std::invoke_result_t<Body&, engine::Client&, Args&&...>>::type;

}  // namespace with_engine_detail

template <class Body, class... Args>
auto with_engine(const AppState& app, Body body, Args... args)
    -> boost::asio::awaitable<typename with_engine_detail::as_result<with_engine_detail::value_of<Body, Args...>>::type> {
  using Value = with_engine_detail::value_of<Body, Args...>;
  using Out = typename with_engine_detail::as_result<Value>::type;
  auto client = co_await get_docker_client(app);
  if (!client) co_return std::move(client.error());
  try {
    if constexpr (std::is_void_v<Value>) {
      co_await std::invoke(body, *client.value(), std::move(args)...);
      co_return Out{};
    } else {
      co_return co_await std::invoke(body, *client.value(), std::move(args)...);
    }
  } catch (const engine::EngineError& e) {
    co_return docker_api_error(e);
  }
}

}  // namespace state
