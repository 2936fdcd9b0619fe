// The pure pieces of the k3d commands: names, create lines, list rows,
// versions, checksum lines.
#include "commands/k8s/k3d_cluster.hpp"
#include "commands/k8s/k3d_tool.hpp"

#include <gtest/gtest.h>

namespace k3d_cases {

using namespace commands::k8s;

// The length is checked first and counted in bytes. The case of 32 + 16 + 17 = 65 bytes is mostly
// broken UTF-8; decoded with replacement characters it would be 64 characters long and get the
// message about characters instead. A leading dot, a trailing hyphen and capitals are all
// accepted.
TEST(K3dClusterName, Rules) {
  const std::string length = "Cluster name must be 1-64 characters";
  const std::string chars = "Cluster name may only contain alphanumeric characters, hyphens, and dots";
  const std::string hyphen = "Cluster name must not start with a hyphen";
  // A message of nullopt means the name is accepted.
  struct Case {
    std::string name;
    std::optional<std::string> message;
  } cases[] = {
      {std::string(64, 'a'), std::nullopt}, {std::string(65, 'a'), length}, {"", length},
      {"-dev", hyphen},                     {"-", hyphen},                  {"a_b", chars},
      {"a b", chars},                       {".Dev-1.x-", std::nullopt},    {"caf\xC3\xA9", chars},
      {std::string(32, 'a') + std::string(16, '\xC3') + std::string(17, '\xA9'), length},
      {"a/b", chars},
  };
  for (const auto& c : cases) EXPECT_EQ(validate_cluster_name(c.name), c.message) << c.name;
}

// Arguments follow a fixed order, not the order of the JSON keys: portMappings comes last in the
// second document, yet -p stands right after --image.
TEST(K3dCreateArguments, OptionsInOrder) {
  // A mapping without a protocol becomes tcp, a registry without a port gets 5000, and the unknown
  // key is ignored.
  auto config = json_codec::from_json<K3dClusterConfig>(util::parse_json(
      R"({"servers":1,"agents":2,"portMappings":[{"host":8080,"container":80}],"enableRegistry":true,"ignored":true})"));
  EXPECT_EQ(create_arguments("dev", config),
            (std::vector<std::string>{"cluster", "create", "dev", "--servers", "1", "--agents", "2", "-p", "8080:80/tcp",
                                      "--registry-create", "tarnowick-registry:5000"}));
  // An option is passed because it is present, not because its value is non-zero or non-empty:
  // zero servers and an empty image still reach the command line. A registryPort without
  // enableRegistry adds nothing.
  auto every = json_codec::from_json<K3dClusterConfig>(util::parse_json(
      R"({"servers":0,"image":"","registryPort":6000,"volumes":[{"source":"/a","destination":"/b"}],"envVars":{"K":"V"},
          "network":"n","kubeApiPort":6550,"noLb":true,"timeout":"60s","portMappings":[{"host":1,"container":2,"protocol":"udp"}]})"));
  EXPECT_EQ(create_arguments("x", every),
            (std::vector<std::string>{"cluster", "create", "x", "--servers", "0", "--image", "", "-p", "1:2/udp", "--volume",
                                      "/a:/b", "--env", "K=V", "--network", "n", "--api-port", "6550", "--no-lb",
                                      "--timeout", "60s"}));
  EXPECT_EQ(create_arguments("x", {}), (std::vector<std::string>{"cluster", "create", "x"}));
  // Bad input fails while the config is read, before any argument is built: a mapping must name
  // its host port, and a negative count is an error rather than being wrapped or clamped.
  EXPECT_THROW(json_codec::from_json<K3dClusterConfig>(util::parse_json(R"({"portMappings":[{"container":80}]})")), util::JsonError);
  EXPECT_THROW(json_codec::from_json<K3dClusterConfig>(util::parse_json(R"({"servers":-1})")), util::JsonError);
}

// A row is running only when serversRunning is a positive integer; a missing count, -1 and even
// 1.0 all give stopped. An entry without a name keeps its row, so its id is the bare prefix
// "k3d-".
TEST(K3dClusterList, Rows) {
  auto rows = cluster_rows(
      R"([{"name":"a","serversRunning":2},{"name":"b","serversRunning":0},{"name":"c"},{"name":"d","serversRunning":-1},
          {"name":"e","serversRunning":1.0},{"serversRunning":1}])");
  ASSERT_EQ(rows.size(), 6u);
  std::vector<std::string> statuses;
  for (const auto& r : rows) statuses.push_back(r.status);
  EXPECT_EQ(statuses, (std::vector<std::string>{"running", "stopped", "stopped", "stopped", "stopped", "running"}));
  EXPECT_EQ(rows[5].id, "k3d-");
  EXPECT_EQ(rows[0].context, "k3d-a");
  // Output that is not a JSON array gives an empty list rather than an exception.
  for (auto bad : {"", "{}", "not json", "[1"}) EXPECT_TRUE(cluster_rows(bad).empty()) << bad;
}

TEST(K3dVersions, ParseCompareAndUpdate) {
  // The version is taken from after "k3d version v", which may stand anywhere in the text, and the
  // k3s line does not disturb it. Without the v there is no match.
  EXPECT_EQ(parse_k3d_version("k3d version v5.6.0\nk3s version v1.28 (default)"), "5.6.0");
  EXPECT_EQ(parse_k3d_version("say k3d version v4.4.8"), "4.4.8");
  EXPECT_EQ(parse_k3d_version("k3d 5.6.0"), std::nullopt);
  // The order is that of semantic versioning, positive when a is newer. Numbers compare as numbers
  // (10 > 9, rc.2 < rc.10), a pre-release sorts before its release, and a word outranks a number.
  // A leading zero, a missing part or a number too large to hold gives nullopt, not a guess.
  struct Case {
    const char *a, *b;
    std::optional<int> order;
  } cases[] = {
      {"5.10.0", "5.9.9", 1}, {"4.99.99", "5.0.0", -1}, {"5.0.0", "5.0.0", 0}, {"5.0.0-rc.1", "5.0.0", -1},
      {"5.0.0-rc.2", "5.0.0-rc.10", -1}, {"5.0.0-alpha", "5.0.0-1", 1}, {"05.0.0", "5.0.0", std::nullopt},
      {"5.0", "5.0.0", std::nullopt}, {"99999999999999999999.0.0", "5.0.0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " " << c.b;
  // The installed version comes first and the latest second, so a newer installed build is not
  // offered a downgrade.
  EXPECT_FALSE(has_update("5.7.4", "5.7.4"));
  EXPECT_FALSE(has_update("5.8.0", "5.7.4"));
  EXPECT_TRUE(has_update("5.7.3", "5.7.4"));
  // When a version cannot be parsed there is no order to go by, and differing text alone counts as
  // an update; identical text does not.
  EXPECT_TRUE(has_update("custom build", "5.7.4"));
  EXPECT_FALSE(has_update("same", "same"));
}

TEST(K3dChecksums, FirstLineNamingTheAsset) {
  std::string sums = "aaa  k3d-darwin-amd64\r\nbbb  k3d-linux-amd64.sig\nccc  k3d-linux-amd64\n";
  EXPECT_EQ(expected_checksum(sums, "k3d-linux-amd64"), "bbb");
  // No line naming the asset gives nullopt, which a caller can tell from a checksum that was
  // found.
  EXPECT_EQ(expected_checksum("xyz\n", "k3d-linux-amd64"), std::nullopt);
  // Leading blanks are skipped, a tab separates as well as spaces do, and the checksum keeps its
  // letter case.
  EXPECT_EQ(expected_checksum("  DEF\tk3d-linux-amd64", "k3d-linux-amd64"), "DEF");
}

}  // namespace k3d_cases
