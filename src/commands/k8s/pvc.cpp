#include "commands/k8s/pvc.hpp"

#include "commands/k8s/list_command.hpp"
#include "commands/k8s/object_writes.hpp"
#include "kube/storage_views.hpp"
#include "kube/resource.hpp"
#include "kube/typed_list.hpp"
#include "state/app_state.hpp"
#include "state/with_kube.hpp"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace commands::k8s {

namespace {

using boost::asio::awaitable;
using kube::Kind;
using kube::Scope;
using namespace kube::views;

const Kind kClaims{"", "v1", "persistentvolumeclaims", true};

// Resolves once the server took the request, also while the claim stays in deletion
// because a pod still uses it; its answer is dropped.
awaitable<void> delete_pvc(kube::Client& client, std::string ns, std::string name) {
  return delete_named(client, kClaims, std::move(ns), std::move(name));
}

}  // namespace

void register_pvc_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  using state::AppState;
  add_list_command<to_pvc_info>(table, "k8s_list_pvcs", kClaims);
  table.add_task("k8s_delete_pvc", params<std::string, std::string, std::string>("clusterId", "namespace", "name"),
                 [](AppState& app, std::string cluster_id, std::string ns, std::string name) {
                   return state::with_kube(app, std::move(cluster_id), delete_pvc, std::move(ns), std::move(name));
                 });
}

}  // namespace commands::k8s
