#pragma once
// The resource YAML and custom resource commands against the stand-in API
// server (scripts/peers: TARNOWICK_TEST_KUBECONFIG, TARNOWICK_TEST_KUBE_CONTROL),
// each test in a namespace of its own; kubectl 1.32 on the same server checks
// what they change and read.
#include "../peers/engine_test_support.hpp"
#include "../unit/command_call.hpp"

#include "commands/k8s/cluster.hpp"
#include "commands/k8s/crd.hpp"
#include "commands/k8s/yaml.hpp"
#include "dispatch/command_table.hpp"
#include "platform/process.hpp"
#include "state/app_state.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kube_yaml_test {

using util::Json;

struct Ran {
  int code = -1;
  std::string out, err;
};

class YamlCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    auto kubeconfig = engine_test::env("TARNOWICK_TEST_KUBECONFIG");
    auto control = engine_test::env("TARNOWICK_TEST_KUBE_CONTROL");
    if (!kubeconfig || !control)
      GTEST_SKIP() << "TARNOWICK_TEST_KUBECONFIG is not set: start the peers (scripts/peers/start) and source DIR/env";
    kubeconfig_ = *kubeconfig;
    control_ = *control;
    open_cluster();
  }

  // Connects the cluster of kubeconfig_ and context_ and makes this test's namespace.
  void open_cluster() {
    table.set_state(app);
    commands::k8s::register_cluster_commands(table);
    commands::k8s::register_yaml_commands(table);
    commands::k8s::register_crd_commands(table);
    cluster_ = connect(context_);
    ns_ = "yaml-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_);
    dir_ = std::filesystem::temp_directory_path() / ns_;
    std::filesystem::create_directories(dir_);
    // kubectl's create verbs send protobuf, which the stand-in does not read: objects are applied.
    auto made = kubectl({"apply", "-f", "-"}, "apiVersion: v1\nkind: Namespace\nmetadata:\n  name: " + ns_ + "\n");
    ASSERT_EQ(made.code, 0) << made.out << made.err;
  }
  void TearDown() override {
    if (ns_.empty()) return;
    kubectl({"delete", "namespace", ns_, "--wait=false"});
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A cluster id connected with one of the stand-in's contexts.
  std::string connect(const std::string& context) {
    std::string id = "yaml-" + context;
    auto connected = call("k8s_connect_cluster", {{"clusterId", id}, {"context", context}, {"path", kubeconfig_}});
    EXPECT_TRUE(connected.ok) << connected.value.dump();
    return id;
  }

  testing_support::RecordingPage::Answer call(std::string name, Json args) {
    return testing_support::call_command(table, page, ++next_id_, std::move(name), std::move(args), std::chrono::seconds(60));
  }
  // The answer of a call that must succeed.
  Json ok(std::string name, Json args) {
    auto a = call(name, std::move(args));
    EXPECT_TRUE(a.ok) << name << ": " << a.value.dump();
    return a.value;
  }
  // The {type, message} of a call that must fail.
  Json refused(std::string name, Json args) {
    auto a = call(name, std::move(args));
    EXPECT_FALSE(a.ok) << name << ": " << a.value.dump();
    return a.value;
  }

  Ran kubectl(std::vector<std::string> args, const std::string& input = "", const std::string& context = "") {
    platform::ProcessSpec spec{.program = "/usr/bin/kubectl"};
    spec.args = {"--kubeconfig", kubeconfig_, "--context", context.empty() ? context_ : context};
    if (!ns_.empty()) spec.args.insert(spec.args.end(), {"-n", ns_});
    // "-f -" reads `input`, from a file: the process runner gives children no standard input.
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "-" && i > 0 && args[i - 1] == "-f") {
        auto file = (dir_ / ("input-" + std::to_string(++files_) + ".yaml")).string();
        std::ofstream(file, std::ios::binary) << input;
        spec.args.push_back(file);
        continue;
      }
      spec.args.push_back(args[i]);
    }
    auto r = engine_test::run(platform::run_process(std::move(spec), std::chrono::milliseconds(60'000)));
    return Ran{r.exit_code, r.out, r.err};
  }
  // kubectl apply of a manifest, which must work.
  void kubectl_apply(const std::string& manifest) {
    auto r = kubectl({"apply", "-f", "-"}, manifest);
    ASSERT_EQ(r.code, 0) << r.err << "\n" << manifest;
  }
  Json kubectl_json(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.end(), {"-o", "json"});
    auto r = kubectl(std::move(args), input);
    EXPECT_EQ(r.code, 0) << r.err;
    return r.code == 0 ? util::parse_json(r.out) : Json();
  }

  // A hook of the stand-in's control port (curl, for the bodies some take).
  Json control(std::string method, std::string path, std::string body = {}) {
    platform::ProcessSpec spec{.program = "curl", .args = {"-s", "-X", std::move(method), control_ + path}};
    if (!body.empty()) {
      auto file = (dir_ / ("body-" + std::to_string(++files_) + ".json")).string();
      std::ofstream(file, std::ios::binary) << body;
      spec.args.insert(spec.args.end(), {"-H", "Content-Type: application/json", "--data-binary", "@" + file});
    }
    auto r = engine_test::run(platform::run_process(std::move(spec), std::chrono::milliseconds(120'000)));
    EXPECT_TRUE(r.succeeded()) << r.err;
    const auto& out = r.out;
    return out.empty() || (out[0] != '{' && out[0] != '[') ? Json() : util::parse_json(out);
  }
  // Requests of the given method whose target holds `part`, since the log was last cleared.
  std::size_t requests(const std::string& method, const std::string& part) {
    auto log = control("GET", "/requests");
    std::size_t n = 0;
    for (const auto& r : log.is_array() ? log : log.value("requests", Json::array()))
      if (r.value("method", "") == method && r.value("target", "").find(part) != std::string::npos) ++n;
    return n;
  }

  std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::make_app_state());
  std::shared_ptr<testing_support::RecordingPage> page = std::make_shared<testing_support::RecordingPage>();
  dispatch::CommandTable table;
  std::string kubeconfig_, control_, cluster_, ns_;
  std::string context_ = "twk-stand";
  std::filesystem::path dir_;
  std::uint64_t next_id_ = 0;
  int files_ = 0;
  static inline int counter_ = 0;
};

}  // namespace kube_yaml_test
