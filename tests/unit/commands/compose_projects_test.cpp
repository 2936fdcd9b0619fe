// Compose projects derived from the containers' labels: grouping, counts,
// the status rule, the folder labels of the first container and the order.
#include "commands/compose.hpp"
#include "engine/target.hpp"
#include "util/json.hpp"

#include <gtest/gtest.h>

namespace compose_projects_cases {

using commands::ComposeProject;
using engine::ContainerSummary;

// An empty state stands for a container reported without one. Labels are set even when the map is
// empty, which differs from a default ContainerSummary; the grouping test uses both forms.
ContainerSummary container(std::optional<std::string> state, std::map<std::string, std::string> labels) {
  ContainerSummary c;
  c.State = std::move(state);
  c.Labels = std::move(labels);
  return c;
}

ContainerSummary in(const std::string& project, std::optional<std::string> state) {
  return container(std::move(state), {{commands::kComposeProjectLabel, project}});
}

// Goes through the JSON encoder, so the tests pin the spelling the page receives and not just the
// enum value.
std::string status_text(const ComposeProject& p) { return json_codec::to_json(p.status).get<std::string>(); }

TEST(ComposeProjects, TheStatusFollowsTheRunningCountThenTheExitedStates) {
  struct Case {
    const char* what;
    std::vector<std::optional<std::string>> states;
    std::string status;
    std::uint64_t running;
  };
  // The running count decides first: all of them give "running", some give "partial". Only at zero
  // does a single exited container give "exited", even beside a created one; everything else is
  // "stopped". The comparison is case-sensitive, so "Running" is not counted and two of them end
  // as "stopped" with a count of 0.
  const std::vector<Case> cases = {
      {"all running", {"running", "running"}, "running", 2},
      {"two running, one exited", {"running", "exited", "running"}, "partial", 2},
      {"three running, one paused", {"running", "running", "paused", "running"}, "partial", 3},
      {"none running, one exited, one created", {"created", "exited"}, "exited", 0},
      {"only created and paused", {"created", "paused"}, "stopped", 0},
      {"all paused", {"paused", "paused"}, "stopped", 0},
      {"restarting, dead, removing and no state", {"restarting", "dead", "removing", std::nullopt}, "stopped", 0},
      {"states compare exactly", {"Running", "EXITED"}, "stopped", 0},
  };
  for (const auto& c : cases) {
    std::vector<ContainerSummary> list;
    for (const auto& s : c.states) list.push_back(in("app", s));
    auto projects = commands::compose_projects(list);
    // Fatal, because the lines below read the first project and an empty list would make that an
    // invalid access.
    ASSERT_EQ(projects.size(), 1u) << c.what;
    EXPECT_EQ(status_text(projects[0]), c.status) << c.what;
    EXPECT_EQ(projects[0].running_count, c.running) << c.what;
    EXPECT_EQ(projects[0].container_count, c.states.size()) << c.what;
  }
}

TEST(ComposeProjects, GroupsByTheExactLabelSkipsOthersAndSortsByBytes) {
  // Three entries must vanish: one with an empty label map, one with only the service label, and
  // one with nothing set. "Web" and "web" differ in case and stay two projects.
  std::vector<ContainerSummary> list = {
      in("web", "running"),
      container("running", {}),
      container("running", {{"com.docker.compose.service", "db"}}),
      in("api", "exited"),
      in("Web", "running"),
      in("web", "exited"),
      in("webapp", "running"),
      ContainerSummary{},
  };
  auto projects = commands::compose_projects(list);
  std::vector<std::string> names;
  for (const auto& p : projects) names.push_back(p.name);
  // Upper case sorts before lower case in bytes, so "Web" comes before "api", and "web" comes
  // before the longer "webapp".
  EXPECT_EQ(names, (std::vector<std::string>{"Web", "api", "web", "webapp"})) << "byte order, a prefix first";
  // Index 2 is "web" after sorting. Its two containers stand apart in the input, one running and
  // one exited, so they are grouped without being neighbours.
  EXPECT_EQ(projects[2].container_count, 2u);
  EXPECT_EQ(status_text(projects[2]), "partial");
  EXPECT_TRUE(commands::compose_projects({}).empty());
}

TEST(ComposeProjects, FolderAndFilesComeFromTheFirstContainerAndAreAlwaysWritten) {
  // The first container has no folder labels and the second has both. The project must keep the
  // first one's gaps and not fill them from the second.
  auto first = in("app", "running");
  auto later = container("running", {{commands::kComposeProjectLabel, "app"},
                                     {commands::kComposeWorkingDirLabel, "/srv/app"},
                                     {commands::kComposeConfigFilesLabel, "/srv/app/a.yml,/srv/app/b.yml"}});
  // The same labels under another project name: here the labelled container is the first of its
  // project, so its values do count.
  auto other = later;
  (*other.Labels)[commands::kComposeProjectLabel] = "other";

  auto projects = commands::compose_projects({first, later, other});
  ASSERT_EQ(projects.size(), 2u);
  // Comparing the written text also pins the key order and shows that missing values appear as
  // null and are not left out.
  EXPECT_EQ(util::dump_json(json_codec::to_json(projects[0])),
            R"({"name":"app","status":"running","configFiles":null,"workingDir":null,)"
            R"("containerCount":2,"runningCount":2})")
      << "a later container's folder does not count";
  EXPECT_EQ(projects[1].config_files, "/srv/app/a.yml,/srv/app/b.yml") << "the whole text, not split";
  EXPECT_EQ(projects[1].working_dir, "/srv/app");
}

TEST(ComposeProjects, TheEngineIsAskedForEveryLabelledContainer) {
  auto r = commands::compose_containers_request();
  // The encoded filter reads {"label":["com.docker.compose.project"]}, a label name without a
  // value, so every project matches. Without all=true the engine lists running containers only,
  // and the "exited" and "partial" states could never be seen.
  EXPECT_EQ(engine::target(r.path, r.query),
            "/containers/json?all=true&size=false&filters=%7B%22label%22%3A%5B%22com.docker.compose.project%22%5D%7D");
}

}  // namespace compose_projects_cases
