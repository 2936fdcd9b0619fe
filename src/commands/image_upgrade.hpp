#pragma once
// Does the registry now serve another image under the tag a local image came
// from? `check_image_upgrade` compares the registry's manifest digest (a HEAD
// request, so no manifest travels) with the repository digest the engine
// recorded for the image, and keeps each answer for an hour per connection,
// image name and image id; `clear_digest_cache` forgets every answer.
#include "commands/image_reference.hpp"
#include "commands/registry_credentials.hpp"
#include "dispatch/command_table.hpp"
#include "dispatch/result.hpp"
#include "engine/models_container.hpp"
#include "state/app_state.hpp"
#include "util/json_codec.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class Client;
}

namespace commands {

struct UpgradeCheckResult {
  bool upgradable = false;
  std::string remote_digest;
  std::optional<std::string> local_digest;  // null without a repository digest, and for cached answers
};
TW_JSON_RECORD(UpgradeCheckResult, (upgradable), (remote_digest), (local_digest))

// The public registry's token answer; other members are ignored.
struct TokenResponse {
  std::string token;
};
TW_JSON_RECORD(TokenResponse, (token))

inline constexpr std::chrono::seconds kDigestCacheLifetime{3600};
inline constexpr std::chrono::seconds kRegistryRequestLimit{30};
// The manifest kinds asked for, one Accept header.
inline constexpr std::string_view kManifestAccept =
    "application/vnd.docker.distribution.manifest.list.v2+json, application/vnd.oci.image.index.v1+json, "
    "application/vnd.docker.distribution.manifest.v2+json";

// The first 12 bytes after the last "sha256:" (the whole id without one) when
// they end on a character boundary; otherwise the whole id unchanged.
std::string short_image_id(std::string_view image_id);
// "{connection key}:{image name}:{short image id}"
std::string digest_cache_key(std::string_view connection_key, std::string_view image_name, std::string_view image_id);
// Fresh while fewer than 3600 whole seconds have passed since it was fetched.
bool is_fresh(const state::DigestCacheEntry& entry, std::chrono::steady_clock::time_point now);
// False only when the local digest ("repo@sha256:...") ends with the remote one.
bool digest_differs(const std::optional<std::string>& local_digest, std::string_view remote_digest);

// "https://" and the public registry's API host for it, else the parsed registry.
std::string registry_base_address(const ImageReference& reference);
std::string manifest_url(std::string_view base, std::string_view repository, std::string_view tag);
// The public registry's token address for pulling `repository`.
std::string token_url(std::string_view repository);
// "Basic " and base64 of "user:password", the password by the transfer-form rule.
std::string basic_authorization(const RegistryCredentialParams& credentials);

// Whether the engine reaches `host` ("host[:port]") over plain HTTP: an index
// marked not secure, or a literal address (localhost counts as loopback)
// inside one of its insecure CIDRs.
bool engine_allows_plain_http(const engine::RegistryServiceConfig& config, std::string_view host);

// The registry's digest for the reference's tag. With `engine` given, a
// registry that answers https without TLS is asked again over plain HTTP when
// that engine itself treats it as insecure, as the engine's own pulls do.
boost::asio::awaitable<dispatch::Result<std::string>> fetch_remote_digest(
    ImageReference reference, std::optional<RegistryCredentialParams> credentials, engine::Client* engine);

// The body of `check_image_upgrade`.
boost::asio::awaitable<dispatch::Result<UpgradeCheckResult>> check_image_upgrade(
    const state::AppState& state, std::string image_name, std::string image_id,
    std::optional<RegistryCredentialParams> credentials);

// check_image_upgrade, clear_digest_cache.
void register_image_upgrade_commands(dispatch::CommandTable& table);

}  // namespace commands
