#include "commands/compose.hpp"

#include "commands/container.hpp"

#include <algorithm>
#include <map>

namespace commands {

namespace {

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

}  // namespace

engine::Request compose_containers_request() {
  return list_containers_request(ListContainersOptions{
      .all = true, .limit = std::nullopt, .size = false,
      .filters = std::map<std::string, std::vector<std::string>>{{"label", {kComposeProjectLabel}}}});
}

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
  using dispatch::params;
  table.add_task("list_compose_projects", params<>(),
                 [](state::AppState& app) -> boost::asio::awaitable<dispatch::Result<std::vector<ComposeProject>>> {
                   auto containers =
                       co_await request_model<std::vector<engine::ContainerSummary>>(app, compose_containers_request());
                   if (!containers) co_return std::move(containers.error());
                   co_return compose_projects(containers.value());
                 });
}

}  // namespace commands
