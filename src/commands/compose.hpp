#pragma once
// Compose projects. `list_compose_projects` groups the containers that carry
// compose's project label and summarises each project; `compose_remove` takes
// a project down through the engine alone (no compose file, no compose
// client). The verbs (up, start, stop, restart, pull) and the stack deployment
// run the docker client's compose plugin against the current connection.
#include "dispatch/command_table.hpp"
#include "engine/api/containers.hpp"
#include "engine/models/containers.hpp"
#include "engine/request.hpp"
#include "services/compose_cli.hpp"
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

struct ComposeRemoveOptions {
  std::string project_name;
  std::optional<bool> remove_volumes;
};
TW_JSON_RECORD(ComposeRemoveOptions, (project_name, "projectName"), (remove_volumes, "removeVolumes"))

// The verbs' own keys, read from the object that holds the project options.
struct ComposeUpTail {
  std::optional<bool> detach;  // absent or null: detached
};
TW_JSON_RECORD(ComposeUpTail, (detach))
struct ComposeServiceTail {
  std::optional<std::string> service;
};
TW_JSON_RECORD(ComposeServiceTail, (service))

struct ComposeUpOptions : services::ComposeGlobalOptions, ComposeUpTail {};
struct ComposeStartOptions : services::ComposeGlobalOptions, ComposeServiceTail {};
struct ComposeStopOptions : services::ComposeGlobalOptions, ComposeServiceTail {};
struct ComposeRestartOptions : services::ComposeGlobalOptions, ComposeServiceTail {};
struct ComposePullOptions : services::ComposeGlobalOptions, ComposeServiceTail {};

// Both fields always written; `warning` null unless the engine is the WSL one
// and the compose text holds Windows-style paths.
struct ComposeDeployResult {
  std::string output;
  std::optional<std::string> warning;
};
TW_JSON_RECORD(ComposeDeployResult, (output), (warning))

// The arguments after `docker`: the project options, then the verb and what
// follows it (-d unless detach is false; the service when given).
std::vector<std::string> compose_up_args(const ComposeUpOptions& options);
std::vector<std::string> compose_service_args(const services::ComposeGlobalOptions& options, const char* verb,
                                              const std::optional<std::string>& service);

// The warning when the text names a Windows drive path (C:\ or C:/ at a line's
// start or after a blank or quote), which means nothing inside WSL.
std::optional<std::string> windows_path_warning(std::string_view compose_text);

// The summary of a removal from its count and failure texts: a text answer,
// or Command when nothing was removed and something failed.
dispatch::Result<std::string> compose_remove_outcome(int removed, const std::vector<std::string>& failures);

void register_compose_commands(dispatch::CommandTable& table);

}  // namespace commands

TW_JSON_MERGED(commands::ComposeUpOptions, services::ComposeGlobalOptions, commands::ComposeUpTail)
TW_JSON_MERGED(commands::ComposeStartOptions, services::ComposeGlobalOptions, commands::ComposeServiceTail)
TW_JSON_MERGED(commands::ComposeStopOptions, services::ComposeGlobalOptions, commands::ComposeServiceTail)
TW_JSON_MERGED(commands::ComposeRestartOptions, services::ComposeGlobalOptions, commands::ComposeServiceTail)
TW_JSON_MERGED(commands::ComposePullOptions, services::ComposeGlobalOptions, commands::ComposeServiceTail)
