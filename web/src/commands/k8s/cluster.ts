import type { Channel } from "../../bridge";
import { invoke } from "../call";
import type * as core from "../generated/types";

/** A cluster row; imported clusters also keep the kubeconfig path typed at import. */
export type K8sClusterInfo = core.K8sClusterInfo & {
  /** Set for clusters imported from a kubeconfig file. */
  kubeconfigPath?: string | null;
};

export type K3dStatus = core.K3dStatus;
export type K3dUpdateInfo = core.K3dUpdateInfo;
export type K3dClusterConfig = core.K3dClusterConfig;

export type K3dInstallProgress =
  | { type: "downloading"; data: { downloaded: number; total: number | null } }
  | { type: "installing" }
  | { type: "done"; data: string }
  | { type: "error"; data: string };

export type K3dProgressMessage =
  | { type: "log"; data: string }
  | { type: "done"; data: core.K8sClusterInfo }
  | { type: "error"; data: string };

export const k8sClusterCommands = {
  checkK3d: () => invoke("k8s_check_k3d"),
  listClusters: () => invoke("k8s_list_clusters"),
  createCluster: (config: K3dClusterConfig, channel: Channel<K3dProgressMessage>) => invoke("k8s_create_cluster", { config, channel }),
  startCluster: (name: string) => invoke("k8s_start_cluster", { name }),
  stopCluster: (name: string) => invoke("k8s_stop_cluster", { name }),
  deleteCluster: (name: string) => invoke("k8s_delete_cluster", { name }),
  importKubeconfig: (context: string, path?: string | null) => invoke("k8s_import_kubeconfig", { context, path: path ?? null }),
  connectCluster: (cluster: K8sClusterInfo) =>
    invoke("k8s_connect_cluster", {
      clusterId: cluster.id,
      clusterType: cluster.clusterType,
      context: cluster.context,
      path: cluster.kubeconfigPath ?? null,
    }),
  installK3d: (channel: Channel<K3dInstallProgress>) => invoke("k8s_install_k3d", { channel }),
  checkK3dUpdate: () => invoke("k8s_check_k3d_update"),
  openK3dDir: () => invoke("k8s_open_k3d_dir"),
  uninstallK3d: () => invoke("k8s_uninstall_k3d"),
};
