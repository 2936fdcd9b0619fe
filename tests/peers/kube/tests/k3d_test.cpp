// The k3d stand-in drives stand-in API servers the way k3d drives clusters:
// kubectl reaches a created cluster through the context k3d merged and selected,
// loses it while the cluster is stopped, and finds the context gone after deletion.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "run.hpp"

using standin_test::env;
using standin_test::run;

namespace k3d_cases {

class K3dStandin : public ::testing::Test {
 protected:
  void SetUp() override {
    if (env("TARNOWICK_TEST_K3D").empty() || env("TARNOWICK_KUBE_STANDIN").empty())
      GTEST_SKIP() << "TARNOWICK_TEST_K3D is not set: start the peers (scripts/peers/start) and source DIR/env";
    home_ = std::filesystem::temp_directory_path() / ("k3d-home-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home_);
    ::setenv("KUBECONFIG", (home_ / "config").c_str(), 1);
  }
  void TearDown() override {
    if (home_.empty()) return;
    // Only the test that made the cluster removes it: the stand-in's clusters are shared by every
    // test process of the run, and another test's tear-down must not delete one in use.
    if (created_) k3d({"cluster", "delete", "check"});
    ::unsetenv("KUBECONFIG");
    std::filesystem::remove_all(home_);
  }
  standin_test::Ran k3d(std::vector<std::string> args) {
    args.insert(args.begin(), env("TARNOWICK_TEST_K3D"));
    return run(args);
  }
  standin_test::Ran kubectl(std::vector<std::string> args) {
    args.insert(args.begin(), "kubectl");
    return run(args);
  }
  std::filesystem::path home_;
  bool created_ = false;
};

TEST_F(K3dStandin, ClusterLifecycleThroughTheDefaultKubeconfig) {
  auto r = k3d({"version"});
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "k3d version v5.8.3");

  r = k3d({"cluster", "create", "check", "--agents", "2"});
  created_ = r.code == 0;
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("] Cluster 'check' created successfully!"), std::string::npos) << r.out;
  EXPECT_EQ(kubectl({"config", "current-context"}).out, "k3d-check\n");
  r = kubectl({"get", "nodes", "-o", "name"});
  EXPECT_EQ(r.out, "node/k3d-check-agent-0\nnode/k3d-check-agent-1\nnode/k3d-check-server-0\n") << r.out;

  r = k3d({"cluster", "create", "check"});
  EXPECT_EQ(r.code, 1);
  // The bracket holds the seconds since the program started, as logrus prints them: 0001 on a slow machine.
  EXPECT_TRUE(std::regex_search(
      r.out, std::regex(R"(FATA\[\d{4}\] Failed to create cluster 'check' because a cluster with that name already exists)")))
      << r.out;

  r = k3d({"cluster", "list", "--output", "json"});
  EXPECT_NE(r.out.find("\"name\":\"check\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"serversRunning\":1,\"agentsCount\":2,\"agentsRunning\":2"), std::string::npos) << r.out;

  ASSERT_EQ(k3d({"cluster", "stop", "check"}).code, 0);
  EXPECT_NE(k3d({"cluster", "list", "--output", "json"}).out.find("\"serversRunning\":0"), std::string::npos);
  EXPECT_NE(kubectl({"get", "nodes"}).code, 0) << "a stopped cluster still answers";

  ASSERT_EQ(k3d({"cluster", "start", "check"}).code, 0);
  r = kubectl({"get", "nodes", "-o", "name"});
  EXPECT_EQ(r.code, 0) << r.out;

  r = k3d({"cluster", "delete", "check"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Successfully deleted cluster check!"), std::string::npos) << r.out;
  EXPECT_EQ(k3d({"cluster", "list", "--output", "json"}).out, "[]\n");
  EXPECT_EQ(kubectl({"config", "get-contexts", "-o", "name"}).out, "");
  r = k3d({"cluster", "start", "check"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("Failed to get cluster 'check': No nodes found for given cluster"), std::string::npos) << r.out;
}

TEST_F(K3dStandin, RecordsEveryCall) {
  auto calls = std::filesystem::path(env("TARNOWICK_K3D_STANDIN_DIR")) / "calls";
  auto before = std::filesystem::exists(calls) ? std::filesystem::file_size(calls) : 0;
  k3d({"cluster", "list", "--output", "json"});
  auto text = run({"tail", "-c", "+" + std::to_string(before + 1), calls.string()}).out;
  // Other tests may call k3d meanwhile: this call's line is among the new ones.
  EXPECT_NE(("\n" + text).find("\ncluster list --output json \n"), std::string::npos) << text;
}

}  // namespace k3d_cases
