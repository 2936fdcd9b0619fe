#pragma once
// A kind's list command: one request without a limit, read as it arrives, each object's row written to
// the answer as soon as it is read (kube::list_views). A namespaced kind's takes ("clusterId",
// "namespace"), a cluster-wide kind's ("clusterId") alone. Every kind whose list is its rows and
// nothing more registers it here.
#include "dispatch/command_table.hpp"
#include "kube/resource.hpp"
#include "kube/typed_list.hpp"
#include "state/app_state.hpp"
#include "state/with_kube.hpp"

#include <string>

namespace commands::k8s {

// The record type a kind's conversion reads.
template <class T, class Row>
T model_of(Row (*)(const T&));

template <auto Convert>
void add_list_command(dispatch::CommandTable& table, std::string name, kube::Kind kind) {
  using Model = decltype(model_of(Convert));
  if (!kind.namespaced) {
    auto list = [kind](kube::Client& client) { return kube::list_views<Model, Convert>(client, kind, kube::Scope::cluster()); };
    table.add_task(std::move(name), dispatch::params<std::string>("clusterId"),
                   [list](state::AppState& app, std::string cluster_id) {
                     return state::with_kube(app, std::move(cluster_id), list);
                   });
    return;
  }
  auto list = [kind](kube::Client& client, std::string ns) {
    return kube::list_views<Model, Convert>(client, kind, kube::Scope::in(std::move(ns)));
  };
  table.add_task(std::move(name), dispatch::params<std::string, std::string>("clusterId", "namespace"),
                 [list](state::AppState& app, std::string cluster_id, std::string ns) {
                   return state::with_kube(app, std::move(cluster_id), list, std::move(ns));
                 });
}

}  // namespace commands::k8s
