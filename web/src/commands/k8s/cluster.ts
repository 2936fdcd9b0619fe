import type { Channel } from "../../bridge";
import { invokePending } from "../call";

export interface K8sClusterInfo {
  id: string;
  name: string;
  clusterType: string;
  status: string;
  context: string;
  /** Set for clusters imported from a kubeconfig file. */
  kubeconfigPath?: string | null;
}

export const k8sClusterCommands = {
  checkK3d: () => invokePending<{ type: string; data?: { version: string; source: string } }>("k8s_check_k3d"),
  listClusters: () => invokePending<K8sClusterInfo[]>("k8s_list_clusters"),
  createCluster: (config: Record<string, unknown>, channel: Channel) => invokePending<void>("k8s_create_cluster", { config, channel }),
  startCluster: (name: string) => invokePending<void>("k8s_start_cluster", { name }),
  stopCluster: (name: string) => invokePending<void>("k8s_stop_cluster", { name }),
  deleteCluster: (name: string) => invokePending<void>("k8s_delete_cluster", { name }),
  importKubeconfig: (context: string, path?: string | null) => invokePending<K8sClusterInfo>("k8s_import_kubeconfig", { context, path: path ?? null }),
  connectCluster: (cluster: K8sClusterInfo) =>
    invokePending<void>("k8s_connect_cluster", {
      clusterId: cluster.id,
      clusterType: cluster.clusterType,
      context: cluster.context,
      path: cluster.kubeconfigPath ?? null,
    }),
  installK3d: (channel: Channel) => invokePending<void>("k8s_install_k3d", { channel }),
  checkK3dUpdate: () => invokePending<{ currentVersion: string; latestVersion: string; hasUpdate: boolean }>("k8s_check_k3d_update"),
  openK3dDir: () => invokePending<void>("k8s_open_k3d_dir"),
  uninstallK3d: () => invokePending<void>("k8s_uninstall_k3d"),
};
