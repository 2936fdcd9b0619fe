#pragma once
// The digest a registry serves under a tag: a HEAD request for the manifest
// (so no manifest travels), with the public registry's token or the user's
// Basic credentials.
#include "dispatch/app_error.hpp"
#include "dispatch/result.hpp"
#include "engine/models/system.hpp"
#include "registry/credentials.hpp"
#include "registry/image_reference.hpp"
#include "util/json_codec.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class Client;
}

namespace registry {

// The public registry's token answer; other members are ignored.
struct TokenResponse {
  std::string token;
};
TW_JSON_RECORD(TokenResponse, (token))

inline constexpr std::chrono::seconds kRegistryRequestLimit{30};
// The manifest kinds asked for, one Accept header.
inline constexpr std::string_view kManifestAccept =
    "application/vnd.docker.distribution.manifest.list.v2+json, application/vnd.oci.image.index.v1+json, "
    "application/vnd.docker.distribution.manifest.v2+json";

// "https://" and the public registry's API host for it, else the parsed registry.
std::string registry_base_address(const ImageReference& reference);
// Whether a check of `base` asks the public token service for a Bearer
// token: only for the public registry's own API address.
bool takes_public_token(std::string_view base);
std::string manifest_url(std::string_view base, std::string_view repository, std::string_view tag);
// The public registry's token address for pulling `repository`.
std::string token_url(std::string_view repository);

// Whether the engine reaches `host` ("host[:port]") over plain HTTP: an index
// marked not secure, or a literal address (localhost counts as loopback)
// inside one of its insecure CIDRs.
bool engine_allows_plain_http(const engine::RegistryServiceConfig& config, std::string_view host);

// The registry's digest for the reference's tag. With `engine` given, a
// registry that answers https without TLS is asked again over plain HTTP when
// that engine itself treats it as insecure, as the engine's own pulls do.
boost::asio::awaitable<dispatch::Result<std::string>> fetch_remote_digest(
    ImageReference reference, std::optional<RegistryCredentialParams> credentials, engine::Client* engine);

}  // namespace registry
