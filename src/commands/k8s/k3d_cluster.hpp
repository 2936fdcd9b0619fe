#pragma once
// Local k3d clusters: list, create (k3d's output streamed as it comes), start,
// stop and delete, through the k3d executable the tool module chooses.
#include "commands/k8s/cluster.hpp"
#include "dispatch/command_table.hpp"
#include "util/json_codec.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace commands::k8s {

struct K3dPortMapping {
  std::uint16_t host = 0;
  std::uint16_t container = 0;
  std::optional<std::string> protocol;
};
TW_JSON_RECORD(K3dPortMapping, (host), (container), (protocol))

struct K3dVolumeMount {
  std::string source;
  std::string destination;
};
TW_JSON_RECORD(K3dVolumeMount, (source), (destination))

struct K3dClusterConfig {
  std::optional<std::string> name;
  std::optional<std::uint32_t> servers;
  std::optional<std::uint32_t> agents;
  std::optional<std::string> image;
  std::optional<std::vector<K3dPortMapping>> port_mappings;
  std::optional<bool> enable_registry;
  std::optional<std::uint16_t> registry_port;
  std::optional<std::vector<K3dVolumeMount>> volumes;
  std::optional<std::map<std::string, std::string>> env_vars;
  std::optional<std::string> network;
  std::optional<std::uint16_t> kube_api_port;
  std::optional<bool> no_lb;
  std::optional<std::string> timeout;
};
TW_JSON_RECORD(K3dClusterConfig, (name), (servers), (agents), (image), (port_mappings, "portMappings"),
               (enable_registry, "enableRegistry"), (registry_port, "registryPort"), (volumes), (env_vars, "envVars"),
               (network), (kube_api_port, "kubeApiPort"), (no_lb, "noLb"), (timeout))

// The message of the first rule the name breaks; nothing when it is valid.
std::optional<std::string> validate_cluster_name(std::string_view name);
// "cluster", "create", the name, then each given option in its order.
std::vector<std::string> create_arguments(const std::string& name, const K3dClusterConfig& config);
// k3d's `cluster list --output json`; anything but an array gives no rows.
std::vector<K8sClusterInfo> cluster_rows(std::string_view list_output);
// "tarnowick-" and 8 lower-case hexadecimal digits.
std::string default_cluster_name();

void register_k3d_cluster_commands(dispatch::CommandTable& table);

}  // namespace commands::k8s
