#pragma once
// The k3d tool: which executable is used, its status and version, the latest
// release, installing the managed copy from the release (streamed, checked
// against the published SHA-256) and removing it.
#include "dispatch/command_table.hpp"
#include "util/json_codec.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace commands::k8s {

enum class K3dSource { managed, system };
TW_JSON_ENUM(K3dSource, (managed), (system))

// A k3d that answers with a version not older than the minimum (or one that cannot be compared).
struct K3dInstalled {
  std::string version;
  K3dSource source = K3dSource::managed;
};
TW_JSON_RECORD(K3dInstalled, (version), (source))
// A k3d older than the minimum.
struct K3dTooOld {
  std::string version;
  K3dSource source = K3dSource::managed;
};
TW_JSON_RECORD(K3dTooOld, (version), (source))

struct K3dStatus : std::variant<K3dInstalled, std::monostate, K3dTooOld> {
  using variant::variant;
};
TW_JSON_UNION(K3dStatus, json_codec::adjacent("type", "data"), "installed", "notInstalled", "versionTooOld")

struct K3dUpdateInfo {
  std::string current_version;
  std::string latest_version;
  bool has_update = false;
};
TW_JSON_RECORD(K3dUpdateInfo, (current_version, "currentVersion"), (latest_version, "latestVersion"),
               (has_update, "hasUpdate"))

struct DownloadProgress {
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
};
TW_JSON_RECORD(DownloadProgress, (downloaded), (total))

// The asset names of the release this platform uses.
inline constexpr std::string_view kK3dAsset = "k3d-linux-amd64";
inline constexpr std::string_view kChecksumAsset = "sha256sum.txt";

// "5.6.0" from the first "k3d version v5.6.0" anywhere in the text.
std::optional<std::string> parse_k3d_version(std::string_view text);
// Semantic-version precedence: <0, 0, >0; nothing when either does not parse.
std::optional<int> compare_versions(std::string_view a, std::string_view b);
// Latest wins when both parse and it is newer; otherwise any difference counts.
bool has_update(std::string_view current, std::string_view latest);
// The first word of the first line naming `asset`; nothing without one.
std::optional<std::string> expected_checksum(std::string_view sums, std::string_view asset);

// The release API's base ("https://api.github.com"); TARNOWICK_GITHUB_API overrides it (tests).
std::string release_api_base();

void register_k3d_tool_commands(dispatch::CommandTable& table);

}  // namespace commands::k8s
