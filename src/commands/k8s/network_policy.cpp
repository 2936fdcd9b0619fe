#include "commands/k8s/network_policy.hpp"

#include "kube/network_policy_views.hpp"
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

const Kind kNetworkPolicies{"networking.k8s.io", "v1", "networkpolicies", true};

awaitable<kube::RowsText<K8sNetworkPolicyInfo>> list_network_policies(kube::Client& client, std::string ns) {
  return kube::list_views<kube::models::NetworkPolicy, to_network_policy_info>(client, kNetworkPolicies, Scope::in(std::move(ns)));
}

}  // namespace

void register_network_policy_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  using state::AppState;
  table.add_task("k8s_list_network_policies", params<std::string, std::string>("clusterId", "namespace"),
                 [](AppState& app, std::string cluster_id, std::string ns) {
                   return state::with_kube(app, std::move(cluster_id), list_network_policies, std::move(ns));
                 });
}

}  // namespace commands::k8s
