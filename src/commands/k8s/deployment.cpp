#include "commands/k8s/deployment.hpp"

#include "commands/k8s/workload_commands.hpp"
#include "kube/deployment_views.hpp"
#include "kube/resource.hpp"
#include "kube/typed_list.hpp"
#include "kube/workload_requests.hpp"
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
using kube::models::Deployment;
using namespace kube::views;

const Kind kDeployments{"apps", "v1", "deployments", true};

awaitable<K8sDeploymentInfo> get_deployment(kube::Client& client, std::string ns, std::string name) {
  auto d = co_await kube::get_typed<Deployment>(client, kDeployments, Scope::in(std::move(ns)), std::move(name));
  co_return to_deployment_info(d);
}

}  // namespace

void register_deployment_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  using state::AppState;
  const auto named = params<std::string, std::string, std::string>("clusterId", "namespace", "name");
  add_list_command<to_deployment_info>(table, "k8s_list_deployments", kDeployments);
  table.add_task("k8s_get_deployment", named, [](AppState& app, std::string cluster_id, std::string ns, std::string name) {
    return state::with_kube(app, std::move(cluster_id), get_deployment, std::move(ns), std::move(name));
  });
  add_scale_command(table, "k8s_scale_deployment", kDeployments);
  add_restart_command(table, "k8s_restart_deployment", kDeployments);
}

}  // namespace commands::k8s
