// The registry digest check against answers the real registries never give on
// demand: digest headers with control bytes, token services answering with
// something else than their JSON, and a registry that never answers at all.
// The registry speaks plain HTTP on loopback, which the private dockerd treats
// as insecure, so the check takes the same road as for a local registry.
#include "canned_http_server.hpp"
#include "engine/client.hpp"
#include "../peers/engine_test_support.hpp"
#include "registry/image_reference.hpp"
#include "registry/manifest_digest.hpp"
#include "registry/public_registry.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace manifest_digest_cases {

using http_test::CannedHttpServer;

class ManifestDigest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto sock = engine_test::env("TARNOWICK_TEST_DOCKER_SOCK");
    if (!sock) GTEST_SKIP() << "TARNOWICK_TEST_DOCKER_SOCK is not set: start the peers (scripts/peers/start) and source DIR/env";
    engine = engine::Client::open(*sock);
  }
  void TearDown() override { registry::set_public_registry(registry::built_public_registry()); }

  dispatch::Result<std::string> check(const std::string& reference) {
    return engine_test::run(registry::fetch_remote_digest(registry::parse_image_reference(reference), std::nullopt, engine.get()),
                            std::chrono::seconds(90));
  }
  std::string manifest_path() const { return "/v2/app/manifests/v1"; }
  std::string local_image() const { return server.host() + "/app:v1"; }

  // The public registry's names pointed at the canned server, its token service included.
  void public_registry_here() {
    registry::PublicRegistry here = registry::built_public_registry();
    here.api_host = server.host();
    here.token_url = server.url("/token");
    here.token_service = "registry.test";
    here.ca_file.clear();
    registry::set_public_registry(here);
  }

  CannedHttpServer server;
  std::shared_ptr<engine::Client> engine;
};

std::string head_answer(const std::string& digest_header) {
  return "HTTP/1.1 200 OK\r\n" + digest_header + "Content-Length: 0\r\nConnection: close\r\n\r\n";
}

TEST_F(ManifestDigest, OnlyAPlainDigestHeaderIsTaken) {
  struct Case {
    std::string name, header;
    std::optional<std::string> digest;  // none: "Missing Docker-Content-Digest header"
  };
  const std::string good = "sha256:" + std::string(64, 'a');
  const std::vector<Case> cases = {
      {"plain", "Docker-Content-Digest: " + good + "\r\n", good},
      {"a control byte inside", "Docker-Content-Digest: sha256:ab\x01" "cd\r\n", std::nullopt},
      {"an escape sequence", "Docker-Content-Digest: sha256:\x1b[31mab\r\n", std::nullopt},
      {"a byte above ASCII", "Docker-Content-Digest: sha256:ab\xc3\xa9\r\n", std::nullopt},
      {"no header", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.put_raw(manifest_path(), head_answer(c.header));
    auto answer = check(local_image());
    if (c.digest) {
      ASSERT_TRUE(answer.ok()) << answer.error().message();
      EXPECT_EQ(answer.value(), *c.digest);
    } else {
      ASSERT_FALSE(answer.ok()) << answer.value();
      EXPECT_EQ(answer.error().type(), "RegistryError");
      EXPECT_EQ(answer.error().message(), "Missing Docker-Content-Digest header");
    }
  }
}

TEST_F(ManifestDigest, ATokenAnswerThatIsNotTheTokenRecordStopsTheCheck) {
  public_registry_here();
  for (const std::string body : {"<html>rate limited</html>", "{\"access_token\": 5}", "{\"token\": "}) {
    SCOPED_TRACE(body);
    server.put("/token", body);
    auto answer = check("app:v1");
    ASSERT_FALSE(answer.ok()) << answer.value();
    EXPECT_EQ(answer.error().type(), "HttpRequestError");
    EXPECT_EQ(answer.error().message().rfind("error decoding response body: ", 0), 0u) << answer.error().message();
  }
  // Nothing went on to the registry without a token.
  for (const auto& path : server.requests()) EXPECT_EQ(path, "/token");
}

TEST_F(ManifestDigest, ARegistryThatNeverAnswersEndsTheCheckAtItsLimit) {
  server.hold(manifest_path());
  auto started = std::chrono::steady_clock::now();
  auto answer = check(local_image());
  ASSERT_FALSE(answer.ok()) << answer.value();
  EXPECT_EQ(answer.error().type(), "HttpRequestError") << answer.error().message();
  EXPECT_GE(std::chrono::steady_clock::now() - started, registry::kRegistryRequestLimit - std::chrono::seconds(1));
}

}  // namespace manifest_digest_cases
