// Configuration, networking, storage and access-control modules of the core.
import { invokePending } from "../call";

type R = Record<string, unknown>;

export const k8sConfigMapCommands = {
  listConfigMaps: (clusterId: string, namespace: string) => invokePending<R[]>("k8s_list_config_maps", { clusterId, namespace }),
  getConfigMap: (clusterId: string, namespace: string, name: string) => invokePending<R>("k8s_get_config_map", { clusterId, namespace, name }),
  updateConfigMapData: (clusterId: string, namespace: string, name: string, data: Record<string, string>, expectedResourceVersion: string) =>
    invokePending<string>("k8s_update_config_map_data", { clusterId, namespace, name, data, expectedResourceVersion }),
  deleteConfigMap: (clusterId: string, namespace: string, name: string) => invokePending<void>("k8s_delete_config_map", { clusterId, namespace, name }),
};

export const k8sSecretCommands = {
  listSecrets: (clusterId: string, namespace: string) => invokePending<R[]>("k8s_list_secrets", { clusterId, namespace }),
  getSecret: (clusterId: string, namespace: string, name: string) => invokePending<R>("k8s_get_secret", { clusterId, namespace, name }),
  updateSecretData: (clusterId: string, namespace: string, name: string, data: Record<string, string>, expectedResourceVersion: string) =>
    invokePending<string>("k8s_update_secret_data", { clusterId, namespace, name, data, expectedResourceVersion }),
  downloadSecretValue: (clusterId: string, namespace: string, name: string, key: string) =>
    invokePending<string>("k8s_download_secret_value", { clusterId, namespace, name, key }),
  deleteSecret: (clusterId: string, namespace: string, name: string) => invokePending<void>("k8s_delete_secret", { clusterId, namespace, name }),
};

export const k8sServiceCommands = {
  listServices: (clusterId: string, namespace: string) => invokePending<R[]>("k8s_list_services", { clusterId, namespace }),
  getService: (clusterId: string, namespace: string, name: string) => invokePending<R>("k8s_get_service", { clusterId, namespace, name }),
};

export const k8sIngressCommands = {
  listIngresses: (clusterId: string, namespace: string) => invokePending<R[]>("k8s_list_ingresses", { clusterId, namespace }),
  getIngress: (clusterId: string, namespace: string, name: string) => invokePending<R>("k8s_get_ingress", { clusterId, namespace, name }),
};

export const k8sEndpointCommands = {
  listEndpoints: (clusterId: string, namespace: string) => invokePending<R[]>("k8s_list_endpoints", { clusterId, namespace }),
};

export const k8sNetworkPolicyCommands = {
  listNetworkPolicies: (clusterId: string, namespace: string) => invokePending<R[]>("k8s_list_network_policies", { clusterId, namespace }),
};

export const k8sPvcCommands = {
  listPvcs: (clusterId: string, namespace: string) => invokePending<R[]>("k8s_list_pvcs", { clusterId, namespace }),
  deletePvc: (clusterId: string, namespace: string, name: string) => invokePending<void>("k8s_delete_pvc", { clusterId, namespace, name }),
};

export const k8sStorageClassCommands = {
  listStorageClasses: (clusterId: string) => invokePending<R[]>("k8s_list_storage_classes", { clusterId }),
};

export const k8sServiceAccountCommands = {
  listServiceAccounts: (clusterId: string, namespace: string) => invokePending<R[]>("k8s_list_service_accounts", { clusterId, namespace }),
};

export const k8sRoleCommands = {
  listRoles: (clusterId: string, namespace: string) => invokePending<R[]>("k8s_list_roles", { clusterId, namespace }),
  getRoleRules: (clusterId: string, namespace: string, name: string) => invokePending<R>("k8s_get_role_rules", { clusterId, namespace, name }),
};

export const k8sClusterRoleCommands = {
  listClusterRoles: (clusterId: string) => invokePending<R[]>("k8s_list_cluster_roles", { clusterId }),
  getClusterRoleRules: (clusterId: string, name: string) => invokePending<R>("k8s_get_cluster_role_rules", { clusterId, name }),
};

export const k8sRoleBindingCommands = {
  listRoleBindings: (clusterId: string, namespace: string) => invokePending<R[]>("k8s_list_role_bindings", { clusterId, namespace }),
  getRoleBindingDetail: (clusterId: string, namespace: string, name: string) =>
    invokePending<R>("k8s_get_role_binding_detail", { clusterId, namespace, name }),
};

export const k8sClusterRoleBindingCommands = {
  listClusterRoleBindings: (clusterId: string) => invokePending<R[]>("k8s_list_cluster_role_bindings", { clusterId }),
  getClusterRoleBindingDetail: (clusterId: string, name: string) => invokePending<R>("k8s_get_cluster_role_binding_detail", { clusterId, name }),
};
