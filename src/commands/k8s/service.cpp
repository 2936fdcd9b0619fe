#include "commands/k8s/service.hpp"

#include "commands/k8s/list_command.hpp"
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

const Kind kServices{"", "v1", "services", true};

// The same record as the list's: nothing else is read.
awaitable<K8sServiceInfo> get_service(kube::Client& client, std::string ns, std::string name) {
  auto service = co_await kube::get_typed<kube::models::Service>(client, kServices, Scope::in(std::move(ns)), std::move(name));
  co_return to_service_info(service);
}

}  // namespace

void register_service_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  using state::AppState;
  add_list_command<to_service_info>(table, "k8s_list_services", kServices);
  table.add_task("k8s_get_service", params<std::string, std::string, std::string>("clusterId", "namespace", "name"),
                 [](AppState& app, std::string cluster_id, std::string ns, std::string name) {
                   return state::with_kube(app, std::move(cluster_id), get_service, std::move(ns), std::move(name));
                 });
}

}  // namespace commands::k8s
