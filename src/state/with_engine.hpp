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
#include "engine/error.hpp"
#include "state/client_registry.hpp"
#include "state/with_client.hpp"

#include <boost/asio/awaitable.hpp>

namespace state {

template <class Body, class... Args>
auto with_engine(const AppState& app, Body body, Args&&... args) {
  auto get = [&app] { return get_docker_client(app); };
  return with_client_detail::with_client<engine::EngineError, &docker_api_error, engine::Client>(std::move(get), std::move(body),
                                                                                                 std::forward<Args>(args)...);
}

}  // namespace state
