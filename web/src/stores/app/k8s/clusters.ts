// The Kubernetes clusters the page knows, the one in use and its namespaces.
import { k8sClusterCommands, type K3dStatus, type K3dUpdateInfo, type K8sClusterInfo } from "../../../commands/k8s/cluster";
import { k8sNamespaceCommands } from "../../../commands/k8s/cluster-tools";
import { useSettingsStore } from "../../settings-store";
import { fetchInto } from "../list";
import type { Slice } from "../types";

export type AppMode = "docker" | "k8s";
export const K3D_UPDATE_INTERVAL_MS = 86400000;

export interface K8sClustersSlice {
  currentMode: AppMode;
  k8sClusters: K8sClusterInfo[];
  currentK8sClusterId: string | null;
  k3dStatus: K3dStatus | null;
  k3dUpdateInfo: K3dUpdateInfo | null;
  /** The k3d create dialog of the clusters page is open (the switcher opens the page with it). */
  k8sClusterCreateDialogOpen: boolean;
  setK8sClusterCreateDialogOpen(open: boolean): void;
  k8sNamespaces: string[];
  currentK8sNamespace: string;
  setCurrentMode(mode: AppMode): void;
  setCurrentK8sClusterId(id: string | null): void;
  fetchK8sClusters(): Promise<void>;
  checkK3dStatus(): Promise<void>;
  checkK3dUpdate(force?: boolean): Promise<void>;
  connectK8sCluster(id: string): Promise<void>;
  fetchK8sNamespaces(): Promise<void>;
  setCurrentK8sNamespace(namespace: string): void;
}

export const createK8sClustersSlice: Slice<K8sClustersSlice> = (set, get) => ({
  currentMode: "docker",
  k8sClusters: [],
  currentK8sClusterId: null,
  k3dStatus: null,
  k3dUpdateInfo: null,
  k8sClusterCreateDialogOpen: false,
  setK8sClusterCreateDialogOpen: (k8sClusterCreateDialogOpen) => set({ k8sClusterCreateDialogOpen }),
  k8sNamespaces: [],
  currentK8sNamespace: "default",
  setCurrentMode: (currentMode) => set({ currentMode }),
  setCurrentK8sClusterId: (currentK8sClusterId) => set({ currentK8sClusterId }),

  async fetchK8sClusters() {
    // The clusters the core lists, then the imported ones it does not know.
    await fetchInto({ set, get }, "k8sClusters", () => k8sClusterCommands.listClusters(), {
      failure: "Failed to fetch K8s clusters:",
      patch: (listed) => {
        const ids = new Set(listed.map((c) => c.id));
        const imported = useSettingsStore.getState().importedK8sClusters.filter((c) => !ids.has(c.id));
        return { k8sClusters: [...listed, ...imported] };
      },
    });
  },

  async checkK3dStatus() {
    try {
      set({ k3dStatus: await k8sClusterCommands.checkK3d() });
    } catch (error) {
      console.error("Failed to check k3d status:", error);
    }
  },

  async checkK3dUpdate(force = false) {
    const settings = useSettingsStore.getState();
    if (!force && Date.now() - settings.lastK3dUpdateCheck < K3D_UPDATE_INTERVAL_MS) return;
    try {
      set({ k3dUpdateInfo: await k8sClusterCommands.checkK3dUpdate() });
      settings.setLastK3dUpdateCheck(Date.now());
    } catch (error) {
      console.error("Failed to check k3d update:", error);
    }
  },

  async connectK8sCluster(id) {
    const cluster = get().k8sClusters.find((c) => c.id === id) ?? useSettingsStore.getState().importedK8sClusters.find((c) => c.id === id);
    if (!cluster) throw new Error(`Cluster ${id} not found`);
    await k8sClusterCommands.connectCluster(cluster);
    useSettingsStore.getState().setLastSelectedK8sClusterId(id);
    set({ currentK8sClusterId: id, currentMode: "k8s" });
    await get().fetchK8sNamespaces();
  },

  async fetchK8sNamespaces() {
    const clusterId = get().currentK8sClusterId;
    if (!clusterId) return;
    try {
      const names = await k8sNamespaceCommands.listNamespaces(clusterId);
      const stored = useSettingsStore.getState().k8sNamespaceByClusterId[clusterId];
      const current =
        stored && names.includes(stored) ? stored : names.includes("default") ? "default" : (names[0] ?? "default");
      set({ k8sNamespaces: names, currentK8sNamespace: current });
    } catch (error) {
      console.error("Failed to fetch K8s namespaces:", error);
    }
  },

  setCurrentK8sNamespace(namespace) {
    const clusterId = get().currentK8sClusterId;
    if (clusterId) useSettingsStore.getState().setK8sNamespaceForCluster(clusterId, namespace);
    set({ currentK8sNamespace: namespace });
  },
});
