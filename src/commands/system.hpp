#pragma once
// The engine's disk usage and pruning: `system_df` and `system_prune`.
#include "dispatch/command_table.hpp"
#include "dispatch/result.hpp"
#include "state/app_state.hpp"
#include "util/json_codec.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace commands {

struct SystemDfImage {
  std::string id;
  std::string repository;  // first tag before its last ":", "<none>" without tags
  std::string tag;         // first tag after its last ":", "" when it has none
  std::int64_t size = 0;
  std::int64_t sharedSize = 0;
  std::int64_t uniqueSize = 0;  // size - sharedSize
  std::int64_t containers = 0;
};
TW_JSON_RECORD(SystemDfImage, (id), (repository), (tag), (size), (sharedSize), (uniqueSize), (containers))

struct SystemDfContainer {
  std::string id;
  std::vector<std::string> names;  // as the engine gives them, with their leading "/"
  std::string image;
  std::int64_t sizeRw = 0;
  std::int64_t sizeRootFs = 0;
  std::string state;
};
TW_JSON_RECORD(SystemDfContainer, (id), (names), (image), (sizeRw), (sizeRootFs), (state))

struct SystemDfVolume {
  std::string name;
  std::string driver;
  std::int64_t size = -1;  // -1: the engine reported no usage
  std::int64_t refCount = -1;
};
TW_JSON_RECORD(SystemDfVolume, (name), (driver), (size), (refCount))

struct SystemDfBuildCache {
  std::string id;
  std::string type;
  std::int64_t size = 0;
  bool inUse = false;
  bool shared = false;
  std::string createdAt;
};
TW_JSON_RECORD(SystemDfBuildCache, (id), (type), (size), (inUse), (shared), (createdAt))

struct SystemDfSummary {
  std::vector<SystemDfImage> images;
  std::vector<SystemDfContainer> containers;
  std::vector<SystemDfVolume> volumes;
  std::vector<SystemDfBuildCache> buildCache;
};
TW_JSON_RECORD(SystemDfSummary, (images), (containers), (volumes), (buildCache))

// Missing or null counts as false.
struct PruneOptions {
  std::optional<bool> containers;
  std::optional<bool> images;
  std::optional<bool> networks;
  std::optional<bool> volumes;
  std::optional<bool> buildCache;  // accepted; build cache is not pruned
};
TW_JSON_RECORD(PruneOptions, (containers), (images), (networks), (volumes), (buildCache))

struct PruneCount {
  std::uint64_t count = 0;
  std::int64_t spaceReclaimed = 0;
};
TW_JSON_RECORD(PruneCount, (count), (spaceReclaimed))

struct PruneSummary {
  PruneCount containers;
  PruneCount images;
  PruneCount networks;
  PruneCount volumes;
  PruneCount buildCache;
  std::int64_t totalReclaimed = 0;
};
TW_JSON_RECORD(PruneSummary, (containers), (images), (networks), (volumes), (buildCache), (totalReclaimed))

// The first entry of RepoTags split at its last ":".
std::pair<std::string, std::string> split_repo_tag(const std::vector<std::string>& repo_tags);

// GET /system/df of the current connection, as four flat lists in the engine's order.
boost::asio::awaitable<dispatch::Result<SystemDfSummary>> system_df(const state::AppState& state);
// Prunes the selected kinds one after the other; the first failing prune
// ends the call (kinds pruned before it stay pruned).
boost::asio::awaitable<dispatch::Result<PruneSummary>> system_prune(const state::AppState& state,
                                                                    PruneOptions options);

void register_system_commands(dispatch::CommandTable& table);

}  // namespace commands
