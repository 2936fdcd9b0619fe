#include "commands/k8s/cron_job.hpp"

#include "commands/k8s/workload_commands.hpp"
#include "kube/builtin_kinds.hpp"
#include "kube/cron_job_views.hpp"
#include "kube/resource.hpp"
#include "kube/typed_list.hpp"
#include "kube/workload_requests.hpp"
#include "state/app_state.hpp"
#include "state/with_kube.hpp"

#include <fmt/format.h>

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace commands::k8s {

using util::Json;

namespace {

using boost::asio::awaitable;
using dispatch::AppError;
using dispatch::Result;
using kube::Kind;
using kube::Scope;
using kube::models::CronJob;
using kube::models::Job;
using namespace kube::views;

const Kind kCronJobs{"batch", "v1", "cronjobs", true};
using kube::kJobs;

// The jobs of the whole namespace in one request, the reply read as it arrives: each job is
// decoded as soon as its text is whole and kept, as its row, only when the cron job owns it, so a
// namespace of many jobs is never held whole, neither as the reply's text nor as records. A reply
// that breaks off or holds an undecodable job fails the detail whole (the rows kept so far go).
awaitable<std::vector<K8sJobInfo>> owned_job_rows(kube::Client& client, std::string ns, std::string cron_job) {
  std::vector<K8sJobInfo> rows;
  std::function<void(Job&&)> on_job = [&rows, &cron_job](Job&& j) {
    if (owned_by(j, cron_job)) rows.push_back(to_job_info(j));
  };
  const kube::ListOptions whole;
  co_await kube::list_streamed<Job>(client, kJobs, Scope::in(std::move(ns)), whole, std::move(on_job));
  co_return rows;
}

// One request after another: the cron job, the events that name it, the jobs of its namespace.
awaitable<K8sCronJobDetail> get_cron_job(kube::Client& client, std::string ns, std::string name) {
  auto cron_job = co_await kube::get_typed<CronJob>(client, kCronJobs, Scope::in(ns), name);
  auto events = co_await kube::events_named(client, ns, name);
  auto recent = co_await owned_job_rows(client, ns, name);
  co_return to_cron_job_detail(cron_job, std::move(recent), std::move(events));
}

awaitable<void> suspend_cron_job(kube::Client& client, std::string ns, std::string name, bool suspend) {
  const kube::PatchOptions merge;  // named: a defaulted temporary must not sit in a co_await (GCC 12)
  co_await kube::patch(client, kCronJobs, Scope::in(std::move(ns)), std::move(name), kube::suspend_patch(suspend), merge);
}

// The created Job is not waited for nor linked to the cron job; a Job of the same name (a second
// trigger within the second) is the server's refusal.
awaitable<Result<void>> trigger_cron_job(kube::Client& client, std::string ns, std::string name) {
  auto cron_job = co_await kube::get(client, kCronJobs, Scope::in(ns), name);
  auto job = manual_job(cron_job, ns, name, util::now_utc());
  if (!job) co_return AppError::other("CronJob has no job template");
  kube::CreateOptions no_manager;
  no_manager.field_manager.clear();
  co_await kube::create(client, kJobs, Scope::in(ns), std::move(*job), no_manager);
  co_return Result<void>{};
}

}  // namespace

std::optional<Json> manual_job(const Json& cron_job, const std::string& ns, const std::string& name, util::Instant now) {
  if (!cron_job.is_object()) return std::nullopt;
  auto spec = cron_job.find("spec");
  if (spec == cron_job.end() || !spec->is_object()) return std::nullopt;
  auto job_template = spec->find("jobTemplate");
  if (job_template == spec->end() || !job_template->is_object()) return std::nullopt;
  auto job_spec = job_template->find("spec");
  if (job_spec == job_template->end() || !job_spec->is_object()) return std::nullopt;
  return Json{{"apiVersion", "batch/v1"},
              {"kind", "Job"},
              {"metadata", {{"name", fmt::format("{}-manual-{}", name, util::unix_seconds(now))}, {"namespace", ns}}},
              {"spec", *job_spec}};
}

void register_cron_job_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  using state::AppState;
  const auto named = params<std::string, std::string, std::string>("clusterId", "namespace", "name");
  add_list_command<to_cron_job_info>(table, "k8s_list_cron_jobs", kCronJobs);
  table.add_task("k8s_get_cron_job", named, [](AppState& app, std::string cluster_id, std::string ns, std::string name) {
    return state::with_kube(app, std::move(cluster_id), get_cron_job, std::move(ns), std::move(name));
  });
  table.add_task("k8s_suspend_cron_job",
                 params<std::string, std::string, std::string, bool>("clusterId", "namespace", "name", "suspend"),
                 [](AppState& app, std::string cluster_id, std::string ns, std::string name, bool suspend) {
                   return state::with_kube(app, std::move(cluster_id), suspend_cron_job, std::move(ns), std::move(name),
                                           suspend);
                 });
  table.add_task("k8s_trigger_cron_job", named, [](AppState& app, std::string cluster_id, std::string ns, std::string name) {
    return state::with_kube(app, std::move(cluster_id), trigger_cron_job, std::move(ns), std::move(name));
  });
}

}  // namespace commands::k8s
