#pragma once
// The configuration, networking, storage and access commands against the
// stand-in API server: each test in a namespace of its own, its objects made
// by kubectl 1.32 from real manifests (`create -f`), what the commands wrote
// read back by kubectl, and the stand-in's request log for what was sent.
#include "kube_fixture.hpp"

#include "commands/k8s/config_kind_commands.hpp"

#include <filesystem>
#include <fstream>

namespace kube_test {

class ConfigCommands : public KubeCommands {
 protected:
  void SetUp() override {
    KubeCommands::SetUp();
    commands::k8s::register_config_kind_commands(table);
  }
  void TearDown() override {
    KubeCommands::TearDown();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  // A namespace of the test's own, the cluster id the commands use, and a folder for files.
  void open(const std::string& kubeconfig) {
    kubeconfig_ = kubeconfig;
    make_namespace(client_for(kubeconfig, "twk-stand"));
    cluster_ = connect(kubeconfig);
    dir_ = std::filesystem::temp_directory_path() / ns_;
    std::filesystem::create_directories(dir_);
  }
  // {clusterId, namespace, name?}
  Json args(std::string name = {}) const {
    Json a{{"clusterId", cluster_}, {"namespace", ns_}};
    if (!name.empty()) a["name"] = name;
    return a;
  }
  Json ok(std::string name, Json a) {
    auto answer = call(name, std::move(a));
    EXPECT_TRUE(answer.ok) << name << ": " << answer.value.dump();
    return answer.value;
  }
  Json refused(std::string name, Json a) {
    auto answer = call(name, std::move(a));
    EXPECT_FALSE(answer.ok) << name << ": " << answer.value.dump();
    return answer.value;
  }
  // A file of this test's folder holding `bytes`.
  std::string file(const std::string& name, const std::string& bytes) {
    auto path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // kubectl in this test's namespace.
  std::string kubectl_here(std::vector<std::string> a) {
    a.insert(a.begin(), {"-n", ns_});
    return kubectl(kubeconfig_, std::move(a));
  }
  // `kubectl create -f` of a manifest (YAML or JSON) in this test's namespace.
  void create(const std::string& manifest) {
    kubectl_here({"create", "-f", file("manifest-" + std::to_string(++files_) + ".yaml", manifest)});
  }
  Json kubectl_json(std::vector<std::string> a) {
    a.insert(a.end(), {"-o", "json"});
    return util::parse_json(kubectl_here(std::move(a)));
  }
  // The stand-in's request log: the requests whose target holds `part`, in the order they were answered.
  std::vector<Json> requests(const std::string& control, const std::string& part) {
    std::vector<Json> out;
    for (auto& r : control_call(control, "GET", "/requests"))
      if (r["target"].get<std::string>().find(part) != std::string::npos) out.push_back(r);
    return out;
  }

  std::string kubeconfig_, cluster_;
  std::filesystem::path dir_;
  int files_ = 0;
};

}  // namespace kube_test
