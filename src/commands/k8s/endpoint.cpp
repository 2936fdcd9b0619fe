#include "commands/k8s/endpoint.hpp"

#include "kube/service_views.hpp"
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

const Kind kEndpoints{"", "v1", "endpoints", true};

awaitable<kube::RowsText<K8sEndpointInfo>> list_endpoints(kube::Client& client, std::string ns) {
  return kube::list_views<kube::models::Endpoints, to_endpoint_info>(client, kEndpoints, Scope::in(std::move(ns)));
}

}  // namespace

void register_endpoint_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  using state::AppState;
  table.add_task("k8s_list_endpoints", params<std::string, std::string>("clusterId", "namespace"),
                 [](AppState& app, std::string cluster_id, std::string ns) {
                   return state::with_kube(app, std::move(cluster_id), list_endpoints, std::move(ns));
                 });
}

}  // namespace commands::k8s
