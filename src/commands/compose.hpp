#pragma once
// Compose projects as the engine's containers show them: `list_compose_projects`
// groups the containers that carry compose's project label and summarises each
// project. No compose file is read and no compose client is run.
#include "dispatch/command_table.hpp"
#include "engine/api/containers.hpp"
#include "engine/models/containers.hpp"
#include "engine/request.hpp"
#include "util/json_codec.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace commands {

inline constexpr const char* kComposeProjectLabel = "com.docker.compose.project";
inline constexpr const char* kComposeConfigFilesLabel = "com.docker.compose.project.config_files";
inline constexpr const char* kComposeWorkingDirLabel = "com.docker.compose.project.working_dir";

enum class ComposeProjectStatus { running, partial, stopped, exited };
TW_JSON_ENUM(ComposeProjectStatus, (running), (partial), (stopped), (exited))

// Both optional texts are always written, as null when the label is missing.
struct ComposeProject {
  std::string name;
  ComposeProjectStatus status = ComposeProjectStatus::stopped;
  std::optional<std::string> config_files;
  std::optional<std::string> working_dir;
  std::uint64_t container_count = 0;
  std::uint64_t running_count = 0;
};
TW_JSON_RECORD(ComposeProject, (name), (status), (config_files, "configFiles"), (working_dir, "workingDir"),
               (container_count, "containerCount"), (running_count, "runningCount"))

// Every container in every state that carries the project label, whatever its value.
engine::api::ListContainersOptions compose_containers_options();
engine::Request compose_containers_request();

// Groups by the exact project label (first container of a project in the
// engine's order gives the folder and files), counts "running" states exactly,
// and sorts the projects by the bytes of their names.
std::vector<ComposeProject> compose_projects(const std::vector<engine::ContainerSummary>& containers);

void register_compose_commands(dispatch::CommandTable& table);

}  // namespace commands
