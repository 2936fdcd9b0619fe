// Bringing a freshly loaded page to a working state, and refreshing after a host change.
import { createBuildService } from "../../db/build-service";
import { useSettingsStore } from "../settings-store";
import { startTraySync } from "../tray-sync";
import { LOCALHOST } from "./hosts";
import type { Slice } from "./types";
import { installVisibilityRule } from "./visibility";

export interface StartupSlice {
  initStoreWithoutForward(): Promise<void>;
  initStore(): Promise<void>;
  initForward(): void;
  initDockerState(): Promise<void>;
  initCurrentContainer(): Promise<void>;
  initLastK8sCluster(): Promise<void>;
  refetchDockerState(): Promise<void>;
}

export const createStartupSlice: Slice<StartupSlice> = (_set, get) => ({
  async initStoreWithoutForward() {
    await get().initDBInstance();
    const db = get().dbInstance;
    if (db) await createBuildService(db).markInterruptedBuildsAsFailed();
    await get().fetchHosts();
  },

  async initStore() {
    try {
      await get().initStoreWithoutForward();
      get().initForward();
      await get().initDockerState();
      await get().initCurrentContainer();
      void get().initLastK8sCluster();
    } catch (error) {
      console.error("initStore error", error);
    }
  },

  initForward() {
    const lastId = useSettingsStore.getState().lastSelectedHostId;
    const host = get().hosts.find((h) => h.id === lastId) ?? LOCALHOST;
    get().setToConnectHost(host);
    get().setIsOpenConnectDialog(true);
    // The monitor follows the connection in use from the start, so the lists refresh,
    // notifications show and the history grows whichever page is open.
    get()
      .startEventMonitor()
      .catch((error) => console.error("Failed to start event monitor:", error));
  },

  async initDockerState() {
    const s = get();
    const results = await Promise.allSettled([
      s.checkDockerCliInstalled(),
      s.fetchContainers(),
      s.fetchComposeProjects(),
      s.fetchImages(),
      s.fetchOverviewStats(),
      s.fetchDockerInfo(),
      s.refreshTunnels(),
    ]);
    const failure = results.find((r): r is PromiseRejectedResult => r.status === "rejected");
    if (failure) throw failure.reason;
    get().startResourceStatsPolling();
    startTraySync();
    installVisibilityRule();
  },

  async initCurrentContainer() {
    const { containers } = get();
    const selected = useSettingsStore.getState().lastSelectedContainerId;
    if (selected && containers.some((c) => c.Id === selected)) return;
    if (containers.length) await useSettingsStore.getState().setLastSelectedContainerId(containers[0].Id);
  },

  async initLastK8sCluster() {
    const settings = useSettingsStore.getState();
    const lastId = settings.lastSelectedK8sClusterId;
    if (!lastId) return;
    await get().fetchK8sClusters();
    if (get().k8sClusters.some((c) => c.id === lastId)) get().setCurrentK8sClusterId(lastId);
    await get().setDnsConfig(settings.dnsSuffix, settings.dnsPort).catch(() => {});
  },

  async refetchDockerState() {
    const [context, docker] = await Promise.allSettled([get().refreshCurrentRuntimeContext(), get().initDockerState()]);
    if (context.status === "rejected") throw context.reason;
    if (docker.status === "rejected") throw docker.reason;
  },
});
