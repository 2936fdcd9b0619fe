import { afterEvent, invoke } from "./call";
import type * as core from "./generated/types";

/** A volume's usage: its size in bytes and how many containers use it. */
export interface VolumeUsage {
  Size: number;
  RefCount: number;
}

/** A volume as the engine keeps it; the core always writes these five members. */
export type VolumeSummary = core.Volume & {
  Name: string;
  Driver: string;
  Mountpoint: string;
  Labels: Record<string, string>;
  Options: Record<string, string>;
  Status?: Record<string, unknown>;
};

export type VolumeFilters = core.ListVolumeOptions;
export type CreateVolumeConfig = core.CreateVolumeConfig;
export type VolumePruneResult = core.VolumePruneResult;

const action = <T>(name: string, source: string | undefined, send: () => Promise<T>) => afterEvent("volume_action", name, source, send);

export const volumeCommands = {
  listVolumes: async (options?: VolumeFilters) =>
    (await invoke("list_volumes", options === undefined ? {} : { options })) as VolumeSummary[],
  inspectVolume: async (name: string) => (await invoke("inspect_volume", { name })) as VolumeSummary,
  createVolume: (config: CreateVolumeConfig, source?: string) => action("create", source, () => invoke("create_volume", { config })),
  removeVolume: (name: string, options?: core.RemoveVolumeConfig, source?: string) =>
    action("remove", source, () => invoke("remove_volume", options === undefined ? { name } : { name, options })),
  pruneVolumes: (options?: core.PruneVolumeOptions, source?: string) =>
    action("prune", source, () => invoke("prune_volumes", options === undefined ? {} : { options })),
};
