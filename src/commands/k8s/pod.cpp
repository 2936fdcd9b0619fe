#include "commands/k8s/pod.hpp"

#include "commands/k8s/get_command.hpp"
#include "commands/k8s/list_command.hpp"
#include "commands/k8s/object_writes.hpp"
#include "kube/builtin_kinds.hpp"
#include "kube/pod_views.hpp"
#include "kube/resource.hpp"
#include "kube/together.hpp"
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
using kube::models::Event;
using kube::models::Pod;
using namespace kube::views;

using kube::kPods;
using kube::kEvents;

// The events of a pod of that name: its name as one selector value, so a "," or
// "=" in it cannot add terms; events of an earlier pod of the name are included.
std::string pod_events_selector(std::string_view pod_name) {
  return kube::selector_term("involvedObject.name", pod_name) + ",involvedObject.kind=Pod";
}

awaitable<std::vector<Event>> list_events(kube::Client& client, Scope scope, kube::ListOptions options) {
  auto list = co_await kube::list_typed<Event>(client, kEvents, std::move(scope), std::move(options));
  co_return std::move(list.items);
}

// The pod and its events asked for together; the pod's failure first, then the events'.
awaitable<K8sPodDetail> describe_pod(kube::Client& client, std::string ns, std::string name) {
  const Scope scope = Scope::in(ns);
  kube::object_path(kPods, scope, name);  // a name that cannot be sent sends neither request
  kube::ListOptions events;
  events.field_selector = pod_events_selector(name);
  auto [pod, pod_events] = co_await kube::together(kube::get_typed<Pod>(client, kPods, scope, name),
                                                   list_events(client, scope, std::move(events)));
  co_return to_pod_detail(pod, pod_events);
}

}  // namespace

void register_pod_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  using state::AppState;
  add_list_command<to_pod_info>(table, "k8s_list_pods", kPods);
  add_get_command<to_pod_info>(table, "k8s_get_pod", kPods, "podName");
  table.add_task("k8s_describe_pod", params<std::string, std::string, std::string>("clusterId", "namespace", "podName"),
                 [](AppState& app, std::string cluster_id, std::string ns, std::string name) {
                   return state::with_kube(app, std::move(cluster_id), describe_pod, std::move(ns), std::move(name));
                 });
  add_delete_command(table, "k8s_delete_pod", kPods, "podName");
}

}  // namespace commands::k8s
