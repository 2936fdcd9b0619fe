// The pure rules of the upgrade check: how a reference addresses a registry,
// the cache key and its lifetime, the digest comparison, the addresses asked
// and which registries the engine reaches over plain HTTP.
#include "commands/image_upgrade.hpp"
#include "registry/image_reference.hpp"
#include "registry/manifest_digest.hpp"
#include "registry/public_registry.hpp"
#include "util/http.hpp"

#include <gtest/gtest.h>

namespace image_upgrade_rules_cases {

using registry::ImageReference;
using registry::parse_image_reference;
using namespace std::chrono_literals;

// An upgrade check is followed through its rules without touching the network. A reference is
// split into registry, repository and tag; from these come the base address, the manifest and
// token addresses and the choice whether a public token is asked for. Beside that stand the cache
// key with its lifetime, the digest comparison and the engine's list of plain HTTP hosts. The
// public registry is a setting of the whole process, so the test that changes it has to put it
// back before others parse names.
const std::string kHub = "registry-1.docker.io";
const std::string kDigest = "sha256:" + std::string(64, 'a');

TEST(ImageReference, TextsAddressTheirRegistryRepositoryAndTag) {
  struct Case {
    std::string reference;
    ImageReference expected;
  };
  // A digest after "@" is cut off first, so "app:1.0@..." keeps tag 1.0 and a name with a digest
  // alone gets "latest". A colon followed by a slash starts no tag, which leaves "a/b:c/d" whole.
  // A bare digest has no "@" and is split at its colon like a name with a tag. A colon with
  // nothing after it gives an empty tag, not "latest".
  const std::vector<Case> cases = {
      {"nginx", {kHub, "library/nginx", "latest"}},
      {"nginx:1.25", {kHub, "library/nginx", "1.25"}},
      {"team/app", {kHub, "team/app", "latest"}},
      {"team/app:2.0", {kHub, "team/app", "2.0"}},
      {"docker.io/nginx", {kHub, "library/nginx", "latest"}},
      {"index.docker.io/team/app:3", {kHub, "team/app", "3"}},
      {"registry-1.docker.io/redis", {kHub, "library/redis", "latest"}},
      {"localhost/app:dev", {"https://localhost", "app", "dev"}},
      {"localhost:5000/app", {"https://localhost:5000", "app", "latest"}},
      {"reg.example/team/sub/app:stable", {"https://reg.example", "team/sub/app", "stable"}},
      {"reg.example/app@" + kDigest, {"https://reg.example", "app", "latest"}},
      {"app:1.0@" + kDigest, {kHub, "library/app", "1.0"}},
      {"app:", {kHub, "library/app", ""}},
      {"a/b:c/d", {kHub, "a/b:c/d", "latest"}},
      {kDigest, {kHub, "library/sha256", std::string(64, 'a')}},
      {"Localhost/app", {kHub, "Localhost/app", "latest"}},
      {"Docker.io/app", {"https://Docker.io", "app", "latest"}},
      {"mydocker.io.example/app", {"https://mydocker.io.example", "library/app", "latest"}},
      {"/app", {kHub, "/app", "latest"}},
      {"", {kHub, "library/", "latest"}},
      {"https://reg.example/app", {"https://https:", "/reg.example/app", "latest"}},
      {"127.0.0.1:5000/team/app:v1", {"https://127.0.0.1:5000", "team/app", "v1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_image_reference(c.reference), c.expected) << c.reference;
}

TEST(ImageUpgradeRules, ShortImageIdAndCacheKey) {
  const std::string id = "sha256:0123456789abcdef";
  EXPECT_EQ(commands::short_image_id(id), "0123456789ab");
  EXPECT_EQ(commands::short_image_id("0123456789abcdef"), "0123456789ab");
  EXPECT_EQ(commands::short_image_id("0123456789ab"), "0123456789ab");
  EXPECT_EQ(commands::short_image_id("short"), "short");  // under 12 bytes: whole
  // Three characters after the prefix are too few, so the id comes back whole, prefix included.
  EXPECT_EQ(commands::short_image_id("sha256:abc"), "sha256:abc");
  EXPECT_EQ(commands::short_image_id("x sha256:a sha256:0123456789abXYZ"), "0123456789ab");  // after the last one
  // The 13th byte continues a character: the whole id stays.
  EXPECT_EQ(commands::short_image_id("sha256:01234567890\xc3\xa9"), "sha256:01234567890\xc3\xa9");
  // The key joins engine, reference and short id. An image that gets a new id under the same tag
  // therefore misses the old entry.
  EXPECT_EQ(commands::digest_cache_key("LOCALHOST:/run/d.sock", "team/app:2.0", id),
            "LOCALHOST:/run/d.sock:team/app:2.0:0123456789ab");
}

TEST(ImageUpgradeRules, CacheEntriesAreFreshForUnderAnHour) {
  // One fixed time serves for the ages and for the check, so the limit can be tested to the
  // millisecond: 3599.999 s is fresh and 3600 s is not.
  const auto now = std::chrono::steady_clock::now();
  auto entry = [&](std::chrono::steady_clock::duration age) { return state::DigestCacheEntry{"d", true, now - age}; };
  EXPECT_TRUE(commands::is_fresh(entry(0s), now));
  EXPECT_TRUE(commands::is_fresh(entry(3599s + 999ms), now));
  EXPECT_FALSE(commands::is_fresh(entry(3600s), now));
  EXPECT_FALSE(commands::is_fresh(entry(5h), now));
}

// The local side may be a bare digest or one with a repository in front, so what counts is whether
// it ends in the remote digest. No local digest counts as different, and a text shorter than the
// remote one must be handled too.
TEST(ImageUpgradeRules, DigestComparison) {
  EXPECT_FALSE(commands::digest_differs("reg/app@" + kDigest, kDigest));
  EXPECT_FALSE(commands::digest_differs(kDigest, kDigest));
  EXPECT_TRUE(commands::digest_differs(std::nullopt, kDigest));
  EXPECT_TRUE(commands::digest_differs("reg/app@sha256:" + std::string(64, 'b'), kDigest));
  EXPECT_TRUE(commands::digest_differs("a", kDigest));  // shorter than the remote one
}

TEST(ImageUpgradeRules, AddressesAndAuthorization) {
  EXPECT_EQ(registry::registry_base_address(parse_image_reference("nginx")), "https://registry-1.docker.io");
  EXPECT_EQ(registry::registry_base_address(parse_image_reference("reg.example:5000/a")), "https://reg.example:5000");
  EXPECT_EQ(registry::manifest_url("https://reg.example", "team/app", "v1"), "https://reg.example/v2/team/app/manifests/v1");
  EXPECT_EQ(registry::token_url("library/nginx"),
            "https://auth.docker.io/token?service=registry.docker.io&scope=repository:library/nginx:pull");
  // The length pins the exact list of accepted types, so an edit to it shows up here.
  EXPECT_EQ(registry::kManifestAccept.size(), 152u);
  // The transfer form (base64 of the text) and clear text give the same password.
  EXPECT_EQ(registry::basic_authorization({"u", "cGFzcw==", ""}), "Basic dTpwYXNz");
  // "pass" has the form of base64 but decodes to bytes that are not UTF-8, so it is used as it
  // stands.
  EXPECT_EQ(registry::basic_authorization({"u", "pass", ""}), "Basic dTpwYXNz");
  EXPECT_EQ(registry::basic_authorization({"u", "p@ss", ""}), "Basic dTpwQHNz");  // not base64: as it is
}

TEST(ImageUpgradeRules, OnlyThePublicRegistryItselfIsAskedForAToken) {
  // A private host whose name holds the public registry's short name keeps its
  // login to itself: it never goes to the public token service.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"nginx", true},
      {"docker.io/team/app", true},
      {"mydocker.io.example/app", false},
      {"docker.io.example:5000/app", false},
      {"reg.example/docker.io/app", false},
      {"localhost:5000/app", false},
  };
  // The decision is made on the base address and not on the reference. "docker.io/team/app"
  // qualifies because parsing has already turned its registry into the API host.
  for (const auto& [reference, token] : cases)
    EXPECT_EQ(registry::takes_public_token(registry::registry_base_address(parse_image_reference(reference))), token)
        << reference;
}

TEST(ImageUpgradeRules, APublicRegistryElsewhereIsTheOneOfItsApiHost) {
  // Kept to be set again at the end; the changed copy takes over every member that is not replaced
  // below.
  const registry::PublicRegistry built = registry::public_registry();
  registry::PublicRegistry local = built;
  local.api_host = "127.0.0.1:5443";
  local.token_url = "https://127.0.0.1:5444/token";
  local.token_service = "stand-in";
  registry::set_public_registry(local);
  // Names without a registry, and the API host written out, are the public registry's,
  // with "library/" for single names even though the host does not hold the short name.
  EXPECT_EQ(parse_image_reference("app:2"), (ImageReference{"127.0.0.1:5443", "library/app", "2"}));
  EXPECT_EQ(parse_image_reference("127.0.0.1:5443/team/app"), (ImageReference{"127.0.0.1:5443", "team/app", "latest"}));
  EXPECT_EQ(parse_image_reference("127.0.0.1:5000/app"), (ImageReference{"https://127.0.0.1:5000", "app", "latest"}));
  EXPECT_TRUE(registry::takes_public_token(registry::registry_base_address(parse_image_reference("app"))));
  EXPECT_EQ(registry::token_url("library/app"), "https://127.0.0.1:5444/token?service=stand-in&scope=repository:library/app:pull");
  // Without this, later tests in the same process would find "nginx" at the local address.
  registry::set_public_registry(built);
}

TEST(ImageUpgradeRules, StatusTexts) {
  EXPECT_EQ(util::status_text(401), "401 Unauthorized");
  EXPECT_EQ(util::status_text(404), "404 Not Found");
  // A code without a known name still gives a text, so callers need no case of their own.
  EXPECT_EQ(util::status_text(599), "599 <unknown status code>");
}

TEST(ImageUpgradeRules, PlainHttpOnlyWhereTheEngineAllowsIt) {
  // Two lists decide: address ranges, and entries by host name. Of the entries, reg.lan:5000 is
  // marked as not secure and may use plain HTTP, while docker.io is marked as secure.
  engine::RegistryServiceConfig config;
  config.InsecureRegistryCIDRs = std::vector<std::string>{"127.0.0.0/8", "10.8.0.0/16", "fd00::/8"};
  config.IndexConfigs = std::map<std::string, engine::IndexInfo>{
      {"docker.io", engine::IndexInfo{"docker.io", {}, true, true}},
      {"reg.lan:5000", engine::IndexInfo{"reg.lan:5000", {}, false, false}},
  };
  struct Case {
    std::string host;
    bool plain;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1:5000", true}, {"127.9.9.9", true},        {"localhost:5000", true}, {"10.8.3.4:443", true},
      {"[fd00::1]:5000", true}, {"reg.lan:5000", true},     {"10.9.0.1:5000", false}, {"reg.example:5000", false},
      {"docker.io", false},     {"[2001:db8::1]:5000", false},
  };
  for (const auto& c : cases) EXPECT_EQ(registry::engine_allows_plain_http(config, c.host), c.plain) << c.host;
  // A loopback address has no special standing: with no ranges in the configuration it is refused.
  EXPECT_FALSE(registry::engine_allows_plain_http(engine::RegistryServiceConfig{}, "127.0.0.1:5000"));
}

}  // namespace image_upgrade_rules_cases
