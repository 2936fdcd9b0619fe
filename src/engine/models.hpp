#pragma once
// Typed records of the engine API, read and written by the shared JSON codec.
#include "engine/json.hpp"
#include "util/json_codec.hpp"

#include <optional>
#include <string>
#include <vector>

namespace engine {

// What GET /_ping tells in its reply headers.
struct PingInfo {
  std::string api_version;      // API-Version
  std::string os_type;          // OSType
  bool experimental = false;    // Docker-Experimental
  std::string builder_version;  // Builder-Version
};

// Members carry the API's own field names, which are also their JSON keys.
struct PlatformInfo {
  std::optional<std::string> Name;
};
TW_JSON_RECORD_SKIP_ABSENT(PlatformInfo, (Name))

struct ComponentVersion {
  std::optional<std::string> Name;
  std::optional<std::string> Version;
  std::optional<Json> Details;  // a map of texts to any JSON value
};
TW_JSON_RECORD_SKIP_ABSENT(ComponentVersion, (Name), (Version), (Details))

// The reply of GET /version.
struct VersionInfo {
  std::optional<PlatformInfo> Platform;
  std::optional<std::vector<ComponentVersion>> Components;
  std::optional<std::string> Version;
  std::optional<std::string> ApiVersion;
  std::optional<std::string> MinAPIVersion;
  std::optional<std::string> GitCommit;
  std::optional<std::string> GoVersion;
  std::optional<std::string> Os;
  std::optional<std::string> Arch;
  std::optional<std::string> KernelVersion;
  std::optional<bool> Experimental;
  std::optional<std::string> BuildTime;
};
TW_JSON_RECORD_SKIP_ABSENT(VersionInfo, (Platform), (Components), (Version), (ApiVersion), (MinAPIVersion), (GitCommit),
               (GoVersion), (Os), (Arch), (KernelVersion), (Experimental), (BuildTime))

}  // namespace engine
