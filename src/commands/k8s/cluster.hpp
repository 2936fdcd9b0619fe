#pragma once
// Clusters: importing a kubeconfig context, connecting a known cluster, and
// the k3d tool and its local clusters.
#include "dispatch/command_table.hpp"
#include "util/json_codec.hpp"

#include <string>

namespace commands::k8s {

struct K8sClusterInfo {
  std::string id;
  std::string name;
  std::string cluster_type;
  std::string status;
  std::string context;
};
TW_JSON_RECORD(K8sClusterInfo, (id), (name), (cluster_type, "clusterType"), (status), (context))

// "kube-" and 8 lower-case hexadecimal digits of a fresh random UUID.
std::string new_kube_cluster_id();

void register_cluster_commands(dispatch::CommandTable& table);

}  // namespace commands::k8s
