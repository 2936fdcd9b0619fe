// The text rules of public tunnels: which host a port's origin uses, where a
// tunnel's address is in the client's output, and which checksum of the
// release notes belongs to the client's asset.
#include "commands/tunnel.hpp"
#include "commands/tunnel_installer.hpp"
#include "state/tunnel_watcher.hpp"

#include <gtest/gtest.h>

namespace tunnel_rules_cases {

TEST(TunnelHost, LoopbackFormsOnly) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"", "localhost"},          {"0.0.0.0", "localhost"}, {"::", "[::1]"},       {"::1", "[::1]"},
      {"127.0.0.1", "127.0.0.1"}, {"127.0.0.2", "127.0.0.2"}, {"localhost", std::nullopt}, {"[::1]", std::nullopt},
      {"192.168.1.5", std::nullopt}, {"0.0.0.00", std::nullopt},
  };
  for (const auto& [ip, host] : cases) EXPECT_EQ(commands::normalize_tunnel_host(ip), host) << ip;
}

TEST(QuickTunnelAddress, FoundInTheClientsLines) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"2024-01-01T00:00:00Z INF |  https://calm-river-seven-lantern.trycloudflare.com                 |",
       "https://calm-river-seven-lantern.trycloudflare.com"},
      {"https://a1-b2.trycloudflare.com/path", "https://a1-b2.trycloudflare.com"},
      {"https://Calm-River.trycloudflare.com", std::nullopt},  // capitals are not the service's names
      {"http://calm.trycloudflare.com", std::nullopt},
      {"https://calm.trycloudflareXcom", std::nullopt},
      {"https://.trycloudflare.com", std::nullopt},
      // The service's API host in a failure line is never an address; a later one still counts.
      {R"(failed to request quick Tunnel: Post "https://api.trycloudflare.com/tunnel": no such host)", std::nullopt},
      {"https://api.trycloudflare.com then https://ok-name.trycloudflare.com", "https://ok-name.trycloudflare.com"},
      {"https://x.example.com", std::nullopt},
  };
  for (const auto& [line, url] : cases) EXPECT_EQ(state::find_quick_tunnel_url(line, "trycloudflare.com"), url) << line;
}

TEST(ReleaseChecksum, TheLineOfTheWholeAssetName) {
  const std::string sum(64, 'a');
  const std::string upper(64, 'B');
  const std::string other(64, 'c');
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"cloudflared-linux-amd64: " + sum, sum},
      {sum + "  cloudflared-linux-amd64", sum},
      {"cloudflared-linux-amd64:\t" + upper + "\r\nx", std::string(64, 'b')},
      // A package whose name begins with the asset's is another file.
      {"cloudflared-linux-amd64.deb: " + other + "\ncloudflared-linux-amd64: " + sum, sum},
      {"cloudflared-linux-amd64.deb: " + other, std::nullopt},
      // The first line naming the asset decides, even without a digest.
      {"cloudflared-linux-amd64: (see below)\ncloudflared-linux-amd64: " + sum, std::nullopt},
      {"cloudflared-linux-amd64: " + std::string(63, 'a') + "g " + std::string(65, 'a'), std::nullopt},
      {"nothing here", std::nullopt},
  };
  for (const auto& [body, found] : cases)
    EXPECT_EQ(commands::find_release_checksum(body, commands::kCloudflaredAsset), found) << body;
}

}  // namespace tunnel_rules_cases
