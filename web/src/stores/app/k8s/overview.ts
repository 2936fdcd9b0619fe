// The overview of the current cluster and namespace, read when the page asks.
import { k8sOverviewCommands, type K8sOverview } from "../../../commands/k8s/cluster-tools";
import type { Slice } from "../types";

export interface K8sOverviewSlice {
  k8sOverview: K8sOverview | null;
  fetchK8sOverview(): Promise<void>;
}

export const createK8sOverviewSlice: Slice<K8sOverviewSlice> = (set, get) => ({
  k8sOverview: null,
  async fetchK8sOverview() {
    const { currentK8sClusterId: clusterId, currentK8sNamespace: namespace } = get();
    if (!clusterId || !namespace) return;
    try {
      const overview = await k8sOverviewCommands.getOverview(clusterId, namespace);
      // An answer for a cluster or namespace left meanwhile is not shown.
      if (get().currentK8sClusterId === clusterId && get().currentK8sNamespace === namespace) set({ k8sOverview: overview });
    } catch (error) {
      console.error("Failed to fetch K8s overview:", error);
    }
  },
});
