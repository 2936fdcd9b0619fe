#pragma once
// The commands the workload kinds share, each registered for one kind: the list (one request without
// a limit, read as it arrives, each object's row written to the answer as soon as it is read), scale
// and restart (merge patches, field manager "tarnowick"). The detail, delete, suspend and trigger
// commands stay with their kinds.
#include "dispatch/command_table.hpp"
#include "kube/resource.hpp"
#include "kube/typed_list.hpp"
#include "kube/workload_requests.hpp"
#include "state/app_state.hpp"
#include "state/with_kube.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace commands::k8s {

// The record type a kind's conversion reads.
template <class T, class Row>
T model_of(Row (*)(const T&));

template <auto Convert>
void add_list_command(dispatch::CommandTable& table, std::string name, kube::Kind kind) {
  using Model = decltype(model_of(Convert));
  auto list = [kind](kube::Client& client, std::string ns) {
    return kube::list_views<Model, Convert>(client, kind, kube::Scope::in(std::move(ns)));
  };
  table.add_task(std::move(name), dispatch::params<std::string, std::string>("clusterId", "namespace"),
                 [list](state::AppState& app, std::string cluster_id, std::string ns) {
                   return state::with_kube(app, std::move(cluster_id), list, std::move(ns));
                 });
}

void add_scale_command(dispatch::CommandTable& table, std::string name, kube::Kind kind);
void add_restart_command(dispatch::CommandTable& table, std::string name, kube::Kind kind);

}  // namespace commands::k8s
