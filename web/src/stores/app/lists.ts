// The engine-object lists and page state that the frame keeps across navigation.
import { composeCommands, type ComposeProject } from "../../commands/compose";
import { imageCommands, type ImageSummary } from "../../commands/image";
import { networkCommands, type NetworkSummary } from "../../commands/network";
import { systemCommands, type PruneOptions, type PruneSummary, type SystemDfSummary } from "../../commands/system";
import { volumeCommands, type VolumeSummary } from "../../commands/volume";
import { createRegistryService, type RegistryRow } from "../../db/registry-service";
import type { Slice } from "./types";

export interface ListsSlice {
  systemDf: SystemDfSummary | null;
  isLoadingDf: boolean;
  isPruning: boolean;
  fetchSystemDf(): Promise<void>;
  systemPrune(options: PruneOptions): Promise<PruneSummary>;

  images: ImageSummary[];
  imageActiveTab: string;
  imageBatchMode: boolean;
  pendingImageAction: { imageId: string; action: string } | null;
  showRegistryManager: boolean;
  fetchImages(): Promise<void>;
  setImageActiveTab(tab: string): void;
  setImageBatchMode(on: boolean): void;
  setPendingImageAction(action: { imageId: string; action: string } | null): void;
  setShowRegistryManager(show: boolean): void;

  composeProjects: ComposeProject[];
  containerViewMode: string;
  containerBatchMode: boolean;
  composeRemoveDialogOpen: boolean;
  composeRemoveDialogProps: { projectName: string; containerCount: number };
  fetchComposeProjects(): Promise<void>;
  setContainerViewMode(mode: string): void;
  setContainerBatchMode(on: boolean): void;
  setComposeRemoveDialogOpen(open: boolean): void;
  setComposeRemoveDialogProps(props: { projectName: string; containerCount: number }): void;

  volumes: VolumeSummary[];
  pendingVolumeAction: { volumeName: string; action: string } | null;
  fetchVolumes(): Promise<void>;
  setPendingVolumeAction(action: { volumeName: string; action: string } | null): void;

  networks: NetworkSummary[];
  pendingNetworkAction: { networkId: string; action: string } | null;
  fetchNetworks(): Promise<void>;
  setPendingNetworkAction(action: { networkId: string; action: string } | null): void;

  registries: RegistryRow[];
  fetchRegistries(): Promise<void>;
}

export const createListsSlice: Slice<ListsSlice> = (set, get) => ({
  systemDf: null,
  isLoadingDf: false,
  isPruning: false,
  async fetchSystemDf() {
    set({ isLoadingDf: true });
    try {
      set({ systemDf: await systemCommands.systemDf() });
    } catch (error) {
      console.error("fetch system df error", error);
    } finally {
      set({ isLoadingDf: false });
    }
  },
  async systemPrune(options) {
    set({ isPruning: true });
    try {
      return await systemCommands.systemPrune(options);
    } catch (error) {
      console.error("system prune error", error);
      throw error;
    } finally {
      set({ isPruning: false });
    }
  },

  images: [],
  imageActiveTab: "local",
  imageBatchMode: false,
  pendingImageAction: null,
  showRegistryManager: false,
  async fetchImages() {
    const list = await imageCommands.listImage();
    if (Array.isArray(list)) set({ images: list });
  },
  setImageActiveTab: (imageActiveTab) => set({ imageActiveTab }),
  setImageBatchMode: (imageBatchMode) => set({ imageBatchMode }),
  setPendingImageAction: (pendingImageAction) => set({ pendingImageAction }),
  setShowRegistryManager: (showRegistryManager) => set({ showRegistryManager }),

  composeProjects: [],
  containerViewMode: "flat",
  containerBatchMode: false,
  composeRemoveDialogOpen: false,
  composeRemoveDialogProps: { projectName: "", containerCount: 0 },
  async fetchComposeProjects() {
    try {
      const list = await composeCommands.listComposeProjects();
      set({ composeProjects: list?.length ? list : [] });
    } catch (error) {
      console.error("fetch compose projects error", error);
    }
  },
  setContainerViewMode: (containerViewMode) => set({ containerViewMode }),
  setContainerBatchMode: (containerBatchMode) => set({ containerBatchMode }),
  setComposeRemoveDialogOpen: (composeRemoveDialogOpen) => set({ composeRemoveDialogOpen }),
  setComposeRemoveDialogProps: (composeRemoveDialogProps) => set({ composeRemoveDialogProps }),

  volumes: [],
  pendingVolumeAction: null,
  async fetchVolumes() {
    try {
      const list = await volumeCommands.listVolumes();
      if (Array.isArray(list)) set({ volumes: list });
    } catch (error) {
      console.error("list_volumes error", error);
    }
  },
  setPendingVolumeAction: (pendingVolumeAction) => set({ pendingVolumeAction }),

  networks: [],
  pendingNetworkAction: null,
  async fetchNetworks() {
    try {
      const list = await networkCommands.listNetworks();
      if (Array.isArray(list)) set({ networks: list });
    } catch (error) {
      console.error("list_networks error", error);
    }
  },
  setPendingNetworkAction: (pendingNetworkAction) => set({ pendingNetworkAction }),

  registries: [],
  async fetchRegistries() {
    const db = get().dbInstance;
    if (!db) throw new Error("Database not initialized");
    const list = await createRegistryService(db).listRegistries();
    if (Array.isArray(list)) set({ registries: list });
  },
});
