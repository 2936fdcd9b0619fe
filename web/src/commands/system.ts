import { invoke } from "./call";
import type * as core from "./generated/types";

export type SystemDfImage = core.SystemDfImage;

export type SystemDfContainer = core.SystemDfContainer;

/** `size` and `refCount` are -1 when the engine has no usage data for the volume. */
export type SystemDfVolume = core.SystemDfVolume;

export type SystemDfBuildCache = core.SystemDfBuildCache;

export type SystemDfSummary = core.SystemDfSummary;

/** Every part is chosen or not: the core's own form may leave parts out. */
export interface PruneOptions {
  containers: boolean;
  images: boolean;
  networks: boolean;
  volumes: boolean;
  buildCache: boolean;
}

export type PruneCount = core.PruneCount;

export type PruneSummary = core.PruneSummary;

export const systemCommands = {
  systemDf: () => invoke("system_df"),
  systemPrune: (options: PruneOptions) => invoke("system_prune", { options }),
};
