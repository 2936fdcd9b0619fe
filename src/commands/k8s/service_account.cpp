#include "commands/k8s/service_account.hpp"

#include "kube/access_views.hpp"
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

const Kind kServiceAccounts{"", "v1", "serviceaccounts", true};

awaitable<kube::RowsText<K8sServiceAccountInfo>> list_service_accounts(kube::Client& client, std::string ns) {
  return kube::list_views<kube::models::ServiceAccount, to_service_account_info>(client, kServiceAccounts, Scope::in(std::move(ns)));
}

}  // namespace

void register_service_account_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  using state::AppState;
  table.add_task("k8s_list_service_accounts", params<std::string, std::string>("clusterId", "namespace"),
                 [](AppState& app, std::string cluster_id, std::string ns) {
                   return state::with_kube(app, std::move(cluster_id), list_service_accounts, std::move(ns));
                 });
}

}  // namespace commands::k8s
