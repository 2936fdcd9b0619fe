// Namespaces, overview, forwarding, DNS, debugging, YAML and custom resources.
import { invoke } from "../call";
import type * as core from "../generated/types";

export type K8sApplyResult = core.K8sApplyResult;
export type K8sApiResourceInfo = core.K8sApiResourceInfo;
export type K8sResourceRef = core.K8sResourceRef;
export type K8sCrdInfo = core.K8sCrdInfo;

export type K8sOverview = core.K8sOverview;
export type K8sNodeInfo = core.K8sNodeInfo;
export type K8sEventInfo = core.K8sEventInfo;

export const k8sNamespaceCommands = {
  listNamespaces: (clusterId: string) => invoke("k8s_list_namespaces", { clusterId }),
};

export const k8sOverviewCommands = {
  getOverview: (clusterId: string, namespace: string) => invoke("k8s_get_overview", { clusterId, namespace }),
};

export type K8sPortForwardInfo = core.K8sPortForwardInfo;
export type K8sDnsRecord = core.K8sDnsRecord;
export type K8sDnsStatus = core.K8sDnsStatus;

export const k8sPortForwardCommands = {
  startPortForward: (clusterId: string, namespace: string, podName: string, localPort: number, remotePort: number) =>
    invoke("k8s_start_port_forward", { clusterId, namespace, podName, localPort, remotePort }),
  startServicePortForward: (clusterId: string, namespace: string, serviceName: string, localPort: number, remotePort: number, maxRetries: number) =>
    invoke("k8s_start_service_port_forward", { clusterId, namespace, serviceName, localPort, remotePort, maxRetries }),
  startDeploymentPortForward: (
    clusterId: string,
    namespace: string,
    deploymentName: string,
    localPort: number,
    remotePort: number,
    maxRetries: number,
  ) => invoke("k8s_start_deployment_port_forward", { clusterId, namespace, deploymentName, localPort, remotePort, maxRetries }),
  stopPortForward: (id: string) => invoke("k8s_stop_port_forward", { id }),
  listPortForwards: () => invoke("k8s_list_port_forwards"),
};

export const k8sDnsCommands = {
  setConfig: (suffix: string, port: number) => invoke("k8s_dns_set_config", { suffix, port }),
  checkSystemConfig: () => invoke("k8s_dns_check_system_config"),
  getStatus: () => invoke("k8s_dns_get_status"),
};

export const k8sDebugCommands = {
  startDebugSession: (
    clusterId: string,
    namespace: string,
    podName: string,
    container: string,
    presetName: string,
    debugPort: number,
    remoteRoot: string,
  ) => invoke("k8s_debug_start", { clusterId, namespace, podName, container, presetName, debugPort, remoteRoot }),
  stopDebugSession: (sessionId: string) => invoke("k8s_debug_stop", { sessionId }),
  listDebugSessions: () => invoke("k8s_debug_list_sessions"),
  listContainerPorts: (clusterId: string, namespace: string, podName: string) => invoke("k8s_list_container_ports", { clusterId, namespace, podName }),
};

export const k8sYamlCommands = {
  getResourceYaml: (clusterId: string, namespace: string | null, resourceType: string, apiVersion: string, name: string) =>
    invoke("k8s_get_resource_yaml", { clusterId, namespace, resourceType, apiVersion, name }),
  /** `force` absent or false: a field conflict comes back as `conflict` true, for the page to offer forcing. */
  applyResourceYaml: (clusterId: string, yamlContent: string, force?: boolean) =>
    invoke("k8s_apply_resource_yaml", { clusterId, yamlContent, force: force ?? null }),
  listApiResources: (clusterId: string) => invoke("k8s_list_api_resources", { clusterId }),
  listResourcesByType: (clusterId: string, namespace: string | null, resourceType: string, apiVersion: string) =>
    invoke("k8s_list_resources_by_type", { clusterId, namespace, resourceType, apiVersion }),
};

export const k8sCrdCommands = {
  listCrds: (clusterId: string) => invoke("k8s_list_crds", { clusterId }),
  deleteResource: (clusterId: string, namespace: string | null, resourceType: string, apiVersion: string, name: string) =>
    invoke("k8s_delete_resource", { clusterId, namespace, resourceType, apiVersion, name }),
};
