#pragma once
// The one way a Kubernetes command reaches a cluster:
//
//   table.add_task("k8s_list_pods", params<std::string, std::string>("clusterId", "namespace"),
//                  [](AppState& app, std::string cluster_id, std::string ns) {
//                    return state::with_kube(app, std::move(cluster_id), list_pods, std::move(ns));
//                  });
//
// The command table has read the arguments by then, in declared order (the
// first that is missing or of the wrong type rejects the call with the
// argument reader's text, and nothing runs). with_kube takes a copy of the
// cluster's client (an unknown id is ClusterNotFound carrying the id as it
// came, and nothing is sent), runs `body(client, args...)` and turns a
// KubeError the body throws into KubeClientError (app_error_from_kube). A body
// answering awaitable<T> gives Result<T>; one answering awaitable<Result<T>>
// keeps its own errors. The client stays alive while the body runs; a body
// whose work outlives the call (a stream) keeps `client.shared_from_this()`.
// Inside a coroutine, name a lambda body before the co_await (see the
// coroutine rule in docs/architecture.md).
#include "dispatch/app_error.hpp"
#include "dispatch/result.hpp"
#include "kube/error.hpp"
#include "state/client_registry.hpp"
#include "state/with_client.hpp"

#include <boost/asio/awaitable.hpp>

#include <string>

namespace state {

// A failure of the cluster client as the command's error: KubeClientError
// carrying the client error's text, whatever the status.
inline dispatch::AppError app_error_from_kube(const kube::KubeError& error) {
  return dispatch::AppError::kube_client_error(error.what());
}

template <class Body, class... Args>
auto with_kube(const AppState& app, std::string cluster_id, Body body, Args&&... args) {
  // The id lives in the getter, which the call keeps while it waits for the client.
  auto get = [&app, id = std::move(cluster_id)] { return get_kube_client(app, id); };
  return with_client_detail::with_client<kube::KubeError, &app_error_from_kube, kube::Client>(std::move(get), std::move(body),
                                                                                              std::forward<Args>(args)...);
}

}  // namespace state
