#pragma once
// Does the registry now serve another image under the tag a local image came
// from? `check_image_upgrade` compares the registry's manifest digest (a HEAD
// request, so no manifest travels) with the repository digest the engine
// recorded for the image, and keeps each answer for an hour per connection,
// image name and image id; `clear_digest_cache` forgets every answer.
#include "dispatch/command_table.hpp"
#include "dispatch/result.hpp"
#include "registry/credentials.hpp"
#include "state/app_state.hpp"
#include "util/json_codec.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace commands {

struct UpgradeCheckResult {
  bool upgradable = false;
  std::string remote_digest;
  std::optional<std::string> local_digest;  // null without a repository digest, and for cached answers
};
TW_JSON_RECORD(UpgradeCheckResult, (upgradable), (remote_digest), (local_digest))

inline constexpr std::chrono::seconds kDigestCacheLifetime{3600};
// The first 12 bytes after the last "sha256:" (the whole id without one) when
// they end on a character boundary; otherwise the whole id unchanged.
std::string short_image_id(std::string_view image_id);
// "{connection key}:{image name}:{short image id}"
std::string digest_cache_key(std::string_view connection_key, std::string_view image_name, std::string_view image_id);
// Fresh while fewer than 3600 whole seconds have passed since it was fetched.
bool is_fresh(const state::DigestCacheEntry& entry, std::chrono::steady_clock::time_point now);
// False only when the local digest ("repo@sha256:...") ends with the remote one.
bool digest_differs(const std::optional<std::string>& local_digest, std::string_view remote_digest);

// The body of `check_image_upgrade`.
boost::asio::awaitable<dispatch::Result<UpgradeCheckResult>> check_image_upgrade(
    const state::AppState& state, std::string image_name, std::string image_id,
    std::optional<registry::RegistryCredentialParams> credentials);

// check_image_upgrade, clear_digest_cache.
void register_image_upgrade_commands(dispatch::CommandTable& table);

}  // namespace commands
