// The release list's one row per release, and the names of the managed
// client's installation.
#include "commands/k8s/helm_releases.hpp"
#include "commands/k8s/helm_tool.hpp"

#include <gtest/gtest.h>

namespace helm_rules_cases {

using commands::k8s::HelmReleaseRows;
using kube::HelmReleaseInfo;

// Checks that release records collapse to one row per name and namespace, and how the client's
// archive name, version and digest are formed. The first test builds its records with this helper,
// adds them in the listed order to a collector and compares what take() returns, flattened to
// strings. The second test calls the naming functions directly and shares no state with the first.
HelmReleaseInfo row(std::string name, std::string ns, std::int32_t revision, std::string status = "deployed") {
  HelmReleaseInfo r;
  r.name = std::move(name);
  r.namespace_ = std::move(ns);
  r.revision = revision;
  r.status = std::move(status);
  return r;
}

TEST(HelmReleaseRows, NewestRevisionOfEachReleaseSortedByNameThenNamespace) {
  using Rows = std::vector<HelmReleaseInfo>;
  struct Case {
    const char* what;
    Rows in;
    // Compared element by element, so a case fixes the order of the rows as well as which ones
    // survive.
    std::vector<std::string> expected;  // "name/ns/revision/status"
  } cases[] = {
      {"highest revision wins", {row("web", "prod", 3), row("web", "prod", 5), row("web", "prod", 4)}, {"web/prod/5/deployed"}},
      {"the first of equal revisions stays (a Secret before a ConfigMap)",
       {row("web", "p", 2, "secret"), row("web", "p", 2, "configmap")}, {"web/p/2/secret"}},
      {"name, then namespace", {row("b", "ns1", 1), row("a", "ns2", 1), row("a", "ns1", 1)},
       {"a/ns1/1/deployed", "a/ns2/1/deployed", "b/ns1/1/deployed"}},
      {"byte order: capitals first", {row("alpha", "n", 1), row("Zeta", "n", 1)}, {"Zeta/n/1/deployed", "alpha/n/1/deployed"}},
      {"nameless records share one key and sort first", {row("x", "n", 1), row("", "n", 1), row("", "n", 2)},
       {"/n/2/deployed", "x/n/1/deployed"}},
      {"-1 loses to 0", {row("w", "n", -1), row("w", "n", 0)}, {"w/n/0/deployed"}},
      {"a prefix sorts first", {row("web-2", "n", 1), row("web", "n", 1)}, {"web/n/1/deployed", "web-2/n/1/deployed"}},
  };
  for (auto& c : cases) {
    // A new collector for each case, otherwise records left from one case could merge with the
    // next one's.
    HelmReleaseRows rows;
    for (auto& r : c.in) rows.add(r);
    std::vector<std::string> got;
    for (const auto& r : rows.take())
      got.push_back(r.name + "/" + r.namespace_ + "/" + std::to_string(r.revision) + "/" + r.status);
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(HelmTool, ArchiveNameVersionAndDigest) {
  EXPECT_EQ(commands::k8s::helm_archive_name("3.16.2"), "helm-v3.16.2-linux-amd64.tar.gz");
  struct Case {
    const char* tag;
    // nullopt means the tag is refused. Both leading letters of "vv3.16.2" are dropped, while a
    // slash, a space or a tag with no digits, such as "v..", gives no version.
    std::optional<std::string> version;
  } cases[] = {{"v3.16.2", "3.16.2"}, {"vv3.16.2", "3.16.2"}, {"3.17.0-rc.1", "3.17.0-rc.1"}, {"v1/../../x", std::nullopt},
               {"v..", std::nullopt}, {"v3.1/2", std::nullopt}, {"v", std::nullopt}, {"v3 .1", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(commands::k8s::helm_version_of_tag(c.tag), c.version) << c.tag;
  // The digest is the first word of the text: the file name after it is dropped, a leading newline
  // is skipped and capitals stay as they are. Text of blanks alone has no digest.
  EXPECT_EQ(commands::k8s::helm_published_digest("abc123  helm-v3.16.2-linux-amd64.tar.gz\n"), "abc123");
  EXPECT_EQ(commands::k8s::helm_published_digest("\nABC\n"), "ABC");
  EXPECT_EQ(commands::k8s::helm_published_digest(" \n\t"), std::nullopt);
}

}  // namespace helm_rules_cases
