#pragma once
// Named volumes of the current engine: list, inspect, create, remove and
// prune, each one engine request. Engine failures become DockerApiError.
#include "dispatch/command_table.hpp"
#include "util/json_codec.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace commands {

// The answer of prune_volumes.
struct VolumePruneResult {
  std::vector<std::string> volumes_deleted;
  std::int64_t space_reclaimed = 0;
};
TW_JSON_RECORD(VolumePruneResult, (volumes_deleted), (space_reclaimed))

// list_volumes, inspect_volume, create_volume, remove_volume, prune_volumes.
void register_volume_commands(dispatch::CommandTable& table);

}  // namespace commands
