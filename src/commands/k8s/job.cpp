#include "commands/k8s/job.hpp"

#include "commands/k8s/workload_commands.hpp"
#include "kube/builtin_kinds.hpp"
#include "kube/job_views.hpp"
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
using kube::models::Job;
using namespace kube::views;

using kube::kJobs;

// One request after another: the job, the events that name it, then its pods (its own selector, else job-name).
awaitable<K8sJobDetail> get_job(kube::Client& client, std::string ns, std::string name) {
  auto job = co_await kube::get_typed<Job>(client, kJobs, Scope::in(ns), name);
  auto events = co_await kube::events_named(client, ns, name);
  auto pods = co_await kube::pods_selected(client, ns, job_pod_selector(job, name));
  co_return to_job_detail(job, std::move(pods), std::move(events));
}

// A batch/v1 Job deleted without a propagation policy keeps its pods (the server orphans them and
// only warns), so a running job's pods would go on running while the page reports it gone: the
// deletion asks for Background, as kubectl does, and the pods go with their job.
awaitable<void> delete_job(kube::Client& client, std::string ns, std::string name) {
  kube::DeleteOptions background;
  background.propagation = kube::Propagation::background;
  co_await kube::remove(client, kJobs, Scope::in(std::move(ns)), std::move(name), background);
}

}  // namespace

void register_job_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  using state::AppState;
  const auto named = params<std::string, std::string, std::string>("clusterId", "namespace", "name");
  add_list_command<to_job_info>(table, "k8s_list_jobs", kJobs);
  table.add_task("k8s_get_job", named, [](AppState& app, std::string cluster_id, std::string ns, std::string name) {
    return state::with_kube(app, std::move(cluster_id), get_job, std::move(ns), std::move(name));
  });
  table.add_task("k8s_delete_job", named, [](AppState& app, std::string cluster_id, std::string ns, std::string name) {
    return state::with_kube(app, std::move(cluster_id), delete_job, std::move(ns), std::move(name));
  });
}

}  // namespace commands::k8s
