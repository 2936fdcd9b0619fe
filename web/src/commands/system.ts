import { invoke } from "./call";

export interface SystemDfImage {
  id: string;
  repository: string;
  tag: string;
  size: number;
  sharedSize: number;
  uniqueSize: number;
  containers: number;
}

export interface SystemDfContainer {
  id: string;
  names: string[];
  image: string;
  sizeRw: number;
  sizeRootFs: number;
  state: string;
}

/** `size` and `refCount` are -1 when the engine has no usage data for the volume. */
export interface SystemDfVolume {
  name: string;
  driver: string;
  size: number;
  refCount: number;
}

export interface SystemDfBuildCache {
  id: string;
  type: string;
  size: number;
  inUse: boolean;
  shared: boolean;
  createdAt: string;
}

export interface SystemDfSummary {
  images: SystemDfImage[];
  containers: SystemDfContainer[];
  volumes: SystemDfVolume[];
  buildCache: SystemDfBuildCache[];
}

export interface PruneOptions {
  containers: boolean;
  images: boolean;
  networks: boolean;
  volumes: boolean;
  buildCache: boolean;
}

export interface PruneCount {
  count: number;
  spaceReclaimed: number;
}

export interface PruneSummary {
  containers: PruneCount;
  images: PruneCount;
  networks: PruneCount;
  volumes: PruneCount;
  buildCache: PruneCount;
  totalReclaimed: number;
}

export const systemCommands = {
  systemDf: () => invoke<SystemDfSummary>("system_df"),
  systemPrune: (options: PruneOptions) => invoke<PruneSummary>("system_prune", { options }),
};
