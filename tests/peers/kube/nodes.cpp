#include "nodes.hpp"

#include <sys/utsname.h>

namespace kube {

void seed_nodes(Api& api, const std::string& prefix, int servers, int agents) {
  const Kind* nk = api.kinds.find("", "v1", "nodes");
  const auto* existing = api.store.objects(nk->storage_key());
  if (existing && !existing->empty()) return;
  utsname u{};
  uname(&u);
  auto node = [&](const std::string& name, bool control_plane, int index) {
    json labels = {{"beta.kubernetes.io/arch", "amd64"}, {"beta.kubernetes.io/os", "linux"},
                   {"kubernetes.io/arch", "amd64"},      {"kubernetes.io/hostname", name},
                   {"kubernetes.io/os", "linux"}};
    if (control_plane) {
      labels["node-role.kubernetes.io/control-plane"] = "true";
      labels["node-role.kubernetes.io/master"] = "true";
    }
    std::string now = now_rfc3339();
    auto condition = [&](const char* type, const char* status, const char* reason, const char* message) {
      return json{{"type", type}, {"status", status}, {"lastHeartbeatTime", now}, {"lastTransitionTime", now},
                  {"reason", reason}, {"message", message}};
    };
    std::string ip = "10.89.0." + std::to_string(2 + index);
    json spec = {{"podCIDR", "10.42." + std::to_string(index) + ".0/24"},
                 {"podCIDRs", {"10.42." + std::to_string(index) + ".0/24"}},
                 {"providerID", "k3s://" + name}};
    if (control_plane)
      spec["taints"] = json::array({{{"key", "node-role.kubernetes.io/control-plane"}, {"effect", "NoSchedule"}}});
    json capacity = {{"cpu", "8"}, {"ephemeral-storage", "102400000Ki"}, {"hugepages-2Mi", "0"},
                     {"memory", "16318480Ki"}, {"pods", "110"}};
    json n = {{"apiVersion", "v1"},
              {"kind", "Node"},
              {"metadata", {{"name", name}, {"labels", labels},
                            {"annotations", {{"node.alpha.kubernetes.io/ttl", "0"},
                                             {"volumes.kubernetes.io/controller-managed-attach-detach", "true"}}}}},
              {"spec", spec},
              {"status",
               {{"capacity", capacity},
                {"allocatable", capacity},
                {"conditions",
                 json::array({condition("MemoryPressure", "False", "KubeletHasSufficientMemory",
                                        "kubelet has sufficient memory available"),
                              condition("DiskPressure", "False", "KubeletHasNoDiskPressure", "kubelet has no disk pressure"),
                              condition("PIDPressure", "False", "KubeletHasSufficientPID",
                                        "kubelet has sufficient PID available"),
                              condition("Ready", "True", "KubeletReady", "kubelet is posting ready status")})},
                {"addresses", json::array({{{"type", "InternalIP"}, {"address", ip}}, {{"type", "Hostname"}, {"address", name}}})},
                {"daemonEndpoints", {{"kubeletEndpoint", {{"Port", 10250}}}}},
                {"nodeInfo",
                 {{"machineID", ""},
                  {"systemUUID", ""},
                  {"bootID", ""},
                  {"kernelVersion", u.release},
                  {"osImage", "K3s v1.32.4+k3s1"},
                  {"containerRuntimeVersion", "containerd://2.0.4-k3s2"},
                  {"kubeletVersion", "v1.32.4+k3s1"},
                  {"kubeProxyVersion", "v1.32.4+k3s1"},
                  {"operatingSystem", "linux"},
                  {"architecture", "amd64"}}}}}};
    std::string err;
    api.create_object(*nk, n, err);
  };
  int index = 0;
  for (int i = 0; i < servers; ++i) node(prefix + "-server-" + std::to_string(i), true, index++);
  for (int i = 0; i < agents; ++i) node(prefix + "-agent-" + std::to_string(i), false, index++);
}

}  // namespace kube
