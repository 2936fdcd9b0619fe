#pragma once
// The connected Kubernetes clusters: their API clients and where their
// configuration came from, under one lock.
#include "kube/client.hpp"
#include "state/locked.hpp"
#include "state/pending_types.hpp"

#include <optional>
#include <string>

namespace state {

// The Kubernetes API client of a connected cluster; copies share its connections.
using KubeClient = std::shared_ptr<kube::Client>;

struct ClusterConfig {
  std::string context_name;  // the kubeconfig context; "" when none was given
  std::optional<std::string> kubeconfig_path;
};

struct ClusterMaps {
  // Cluster id → the cluster's API client.
  TextMap<KubeClient> clients;
  // Cluster id → its kubeconfig context.
  TextMap<ClusterConfig> configs;
};
class KubeClusters : public util::Mutex<ClusterMaps> {};

}  // namespace state
