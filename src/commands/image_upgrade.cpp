/*
 * Tells whether the registry's digest for an image differs from the local one, and remembers the
 * answer in a cache shared through the application state. A check looks in the cache first; on a
 * miss it inspects the local image, fetches the remote digest, compares the two and stores the
 * outcome. The cache is locked separately for the lookup and the store, not during the requests
 * between them. A failed fetch stores nothing, so the next check asks again.
 */
#include "commands/image_upgrade.hpp"

#include "engine/api/images.hpp"
#include "engine/client.hpp"
#include "registry/manifest_digest.hpp"
#include "state/with_engine.hpp"

#include <fmt/format.h>

namespace commands {

namespace {

using boost::asio::awaitable;
using dispatch::Result;

constexpr std::string_view kSha256 = "sha256:";

// The first repository digest of the engine's image record, read leniently.
std::optional<std::string> first_repo_digest(const engine::Json& image) {
  // The order matters: each test makes the next one valid, and element 0 is read only once the
  // array is known to hold something.
  if (image.is_object() && image.contains("RepoDigests") && image["RepoDigests"].is_array() &&
      !image["RepoDigests"].empty() && image["RepoDigests"][0].is_string())
    return image["RepoDigests"][0].get<std::string>();
  return std::nullopt;
}

awaitable<Result<UpgradeCheckResult>> check_on(engine::Client& client, state::AppState app, std::string image_name,
                                               std::string image_id,
                                               std::optional<registry::RegistryCredentialParams> credentials) {
  auto current = co_await state::get_current_client(app);
  if (!current) co_return std::move(current.error());
  // The connection is part of the key, so the same image on two engines gets two entries.
  const std::string key = digest_cache_key(state::client_key(current.value()), image_name, image_id);
  {
    // The inner scope releases the lock before the slow requests. Two checks of one image can
    // therefore both miss and both fetch; the later store wins.
    auto cache = co_await app.digest_cache->lock();
    // An entry holds no local digest, so an answer from the cache leaves that field empty.
    if (auto it = cache->find(key); it != cache->end() && is_fresh(it->second, std::chrono::steady_clock::now()))
      co_return UpgradeCheckResult{it->second.upgradable, it->second.digest, std::nullopt};
  }

  registry::ImageReference reference = registry::parse_image_reference(image_name);
  const std::optional<std::string> local_digest = first_repo_digest(co_await engine::api::inspect_image(client, image_id));

  auto remote = co_await registry::fetch_remote_digest(std::move(reference), std::move(credentials), &client);
  if (!remote) co_return std::move(remote.error());
  const bool upgradable = digest_differs(local_digest, remote.value());
  {
    // The time is taken after the fetch, so the lifetime runs from the store. A stale entry under
    // the same key is overwritten.
    auto cache = co_await app.digest_cache->lock();
    (*cache)[key] = state::DigestCacheEntry{remote.value(), upgradable, std::chrono::steady_clock::now()};
  }
  co_return UpgradeCheckResult{upgradable, remote.value(), local_digest};
}

}  // namespace

std::string short_image_id(std::string_view image_id) {
  std::string_view text = image_id;
  if (auto at = image_id.rfind(kSha256); at != std::string_view::npos) text = image_id.substr(at + kSha256.size());
  // The cut at 12 bytes must not split a UTF-8 character, so byte 12 may not be a continuation
  // byte. If it is, or the text is shorter, the whole id comes back with its prefix: "sha256:abc"
  // stays "sha256:abc".
  const bool boundary = text.size() == 12 || (text.size() > 12 && (static_cast<unsigned char>(text[12]) & 0xC0) != 0x80);
  return boundary ? std::string(text.substr(0, 12)) : std::string(image_id);
}

std::string digest_cache_key(std::string_view connection_key, std::string_view image_name, std::string_view image_id) {
  return fmt::format("{}:{}:{}", connection_key, image_name, short_image_id(image_id));
}

bool is_fresh(const state::DigestCacheEntry& entry, std::chrono::steady_clock::time_point now) {
  // The age is cut to whole seconds: with a lifetime of 10 s, 9.9 s counts as 9 and is fresh,
  // while 10 s is not.
  return std::chrono::duration_cast<std::chrono::seconds>(now - entry.fetched_at) < kDigestCacheLifetime;
}

bool digest_differs(const std::optional<std::string>& local_digest, std::string_view remote_digest) {
  // The local digest has the repository in front, so only its end is compared: "nginx@sha256:ab12"
  // matches "sha256:ab12". An image without a local digest counts as different.
  return !local_digest || !std::string_view(*local_digest).ends_with(remote_digest);
}

awaitable<Result<UpgradeCheckResult>> check_image_upgrade(const state::AppState& app, std::string image_name,
                                                          std::string image_id,
                                                          std::optional<registry::RegistryCredentialParams> credentials) {
  return state::with_engine(app, check_on, app, std::move(image_name), std::move(image_id), std::move(credentials));
}

void register_image_upgrade_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  table.add_task("check_image_upgrade",
                 params<std::string, std::string, std::optional<registry::RegistryCredentialParams>>("imageName", "imageId",
                                                                                           "credentials"),
                 [](state::AppState& app, std::string image_name, std::string image_id,
                    std::optional<registry::RegistryCredentialParams> credentials) {
                   return check_image_upgrade(app, std::move(image_name), std::move(image_id), std::move(credentials));
                 });
  table.add_task("clear_digest_cache", params<>(), [](state::AppState& app) -> awaitable<Result<void>> {
    // A check already past its lookup can still store its result after this.
    auto cache = co_await app.digest_cache->lock();
    cache->clear();
    co_return Result<void>{};
  });
}

}  // namespace commands
