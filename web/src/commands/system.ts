import { invoke } from "./call";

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
  systemDf: () => invoke<Record<string, unknown>>("system_df"),
  systemPrune: (options: PruneOptions) => invoke<PruneSummary>("system_prune", { options }),
};
