#pragma once
// The cluster overview: nodes, counts of the namespace's pods, deployments
// and services, the cluster's namespaces, and the namespace's recent events.
#include "dispatch/command_table.hpp"
#include "kube/models.hpp"
#include "kube/views.hpp"
#include "util/json_codec.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace commands::k8s {

struct K8sNodeInfo {
  std::string name;
  std::string status;
  std::vector<std::string> roles;
  std::string version;
  std::string os;
  std::string architecture;
};
TW_JSON_RECORD(K8sNodeInfo, (name), (status), (roles), (version), (os), (architecture))

struct K8sPodCounts {
  std::int32_t total = 0;
  std::int32_t running = 0;
  std::int32_t pending = 0;
  std::int32_t failed = 0;
};
TW_JSON_RECORD(K8sPodCounts, (total), (running), (pending), (failed))

struct K8sOverview {
  std::vector<K8sNodeInfo> nodes;
  K8sPodCounts pod_count;
  K8sPodCounts deployment_count;
  std::int32_t service_count = 0;
  std::int32_t namespace_count = 0;
  std::vector<kube::views::K8sEventInfo> recent_events;
};
TW_JSON_RECORD(K8sOverview, (nodes), (pod_count, "podCount"), (deployment_count, "deploymentCount"),
               (service_count, "serviceCount"), (namespace_count, "namespaceCount"), (recent_events, "recentEvents"))

K8sNodeInfo to_node_info(const kube::models::Node& node);
K8sPodCounts count_pods(const std::vector<kube::models::Pod>& pods);
K8sPodCounts count_deployments(const std::vector<kube::models::Deployment>& deployments);
// The 20 newest events: by lastTimestamp, else eventTime, newest first; rows
// with neither last; equal keys keep the list order.
std::vector<kube::views::K8sEventInfo> recent_events(const std::vector<kube::models::Event>& events);

void register_overview_commands(dispatch::CommandTable& table);

}  // namespace commands::k8s
