#include "commands/compose.hpp"

#include "state/app_state.hpp"
#include "state/with_engine.hpp"

#include <algorithm>
#include <map>

namespace commands {

namespace {

using boost::asio::awaitable;

std::optional<std::string> label_of(const engine::ContainerSummary& c, const char* key) {
  if (!c.Labels) return std::nullopt;
  auto it = c.Labels->find(key);
  if (it == c.Labels->end()) return std::nullopt;
  return it->second;
}

bool state_is(const engine::ContainerSummary& c, std::string_view state) { return c.State && *c.State == state; }

// Only "running" counts as running: paused and restarting containers do not.
ComposeProjectStatus status_of(std::uint64_t running, std::uint64_t total, bool any_exited) {
  if (total > 0 && running == total) return ComposeProjectStatus::running;
  if (running > 0) return ComposeProjectStatus::partial;
  return any_exited ? ComposeProjectStatus::exited : ComposeProjectStatus::stopped;
}

awaitable<std::vector<ComposeProject>> list_compose_projects(engine::Client& client) {
  std::optional<engine::api::ListContainersOptions> labelled = compose_containers_options();
  co_return compose_projects(co_await engine::api::list_containers(client, labelled));
}

}  // namespace

engine::api::ListContainersOptions compose_containers_options() {
  return engine::api::ListContainersOptions{
      .all = true, .limit = std::nullopt, .size = false,
      .filters = std::map<std::string, std::vector<std::string>>{{"label", {kComposeProjectLabel}}}};
}

engine::Request compose_containers_request() { return engine::api::list_containers_request(compose_containers_options()); }

std::vector<ComposeProject> compose_projects(const std::vector<engine::ContainerSummary>& containers) {
  std::vector<ComposeProject> projects;
  std::map<std::string, std::size_t> index;
  std::vector<bool> exited;
  for (const auto& c : containers) {
    auto name = label_of(c, kComposeProjectLabel);
    if (!name) continue;
    auto [it, fresh] = index.try_emplace(*name, projects.size());
    if (fresh) {
      projects.push_back(ComposeProject{.name = *name,
                                        .config_files = label_of(c, kComposeConfigFilesLabel),
                                        .working_dir = label_of(c, kComposeWorkingDirLabel)});
      exited.push_back(false);
    }
    auto& p = projects[it->second];
    p.container_count += 1;
    if (state_is(c, "running")) p.running_count += 1;
    if (state_is(c, "exited")) exited[it->second] = true;
  }
  for (std::size_t i = 0; i < projects.size(); ++i)
    projects[i].status = status_of(projects[i].running_count, projects[i].container_count, exited[i]);
  // std::string compares as unsigned bytes, so this is the names' byte order.
  std::stable_sort(projects.begin(), projects.end(),
                   [](const ComposeProject& a, const ComposeProject& b) { return a.name < b.name; });
  return projects;
}

void register_compose_commands(dispatch::CommandTable& table) {
  table.add_task("list_compose_projects", dispatch::params<>(),
                 [](state::AppState& app) { return state::with_engine(app, list_compose_projects); });
}

}  // namespace commands
