import { afterEvent, invokePending } from "./call";

/** A volume's usage: its size in bytes and how many containers use it. */
export interface VolumeUsage {
  Size: number;
  RefCount: number;
}

/** A volume as the engine keeps it; the members it did not send are absent. */
export interface VolumeSummary {
  Name: string;
  Driver: string;
  Mountpoint: string;
  CreatedAt?: string;
  Status?: Record<string, unknown>;
  Labels: Record<string, string>;
  Scope?: string;
  ClusterVolume?: unknown;
  Options: Record<string, string>;
  UsageData?: VolumeUsage;
}

export interface VolumeFilters {
  filters?: Record<string, string[]> | null;
}

export interface CreateVolumeConfig {
  name: string;
  driver?: string | null;
  driver_opts?: Record<string, string> | null;
  labels?: Record<string, string> | null;
}

export interface VolumePruneResult {
  volumes_deleted: string[];
  space_reclaimed: number;
}

const action = <T>(name: string, source: string | undefined, send: () => Promise<T>) => afterEvent("volume_action", name, source, send);

export const volumeCommands = {
  listVolumes: (options?: VolumeFilters) => invokePending<VolumeSummary[]>("list_volumes", options === undefined ? {} : { options }),
  inspectVolume: (name: string) => invokePending<VolumeSummary>("inspect_volume", { name }),
  createVolume: (config: CreateVolumeConfig, source?: string) =>
    action("create", source, () => invokePending<VolumeSummary>("create_volume", { config })),
  removeVolume: (name: string, options?: { force?: boolean | null }, source?: string) =>
    action("remove", source, () => invokePending<null>("remove_volume", options === undefined ? { name } : { name, options })),
  pruneVolumes: (options?: VolumeFilters, source?: string) =>
    action("prune", source, () => invokePending<VolumePruneResult>("prune_volumes", options === undefined ? {} : { options })),
};
