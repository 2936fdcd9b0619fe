import { afterEvent, invokePending } from "./call";

export interface VolumeSummary {
  Name: string;
  [key: string]: unknown;
}

const action = (name: string, source: string | undefined, send: () => Promise<unknown>) =>
  afterEvent("volume_action", name, source, send);

export const volumeCommands = {
  listVolumes: (options?: { filters?: Record<string, string[]> }) => invokePending<VolumeSummary[]>("list_volumes", { options }),
  inspectVolume: (name: string) => invokePending<Record<string, unknown>>("inspect_volume", { name }),
  createVolume: (config: { name?: string; driver?: string; driver_opts?: Record<string, string>; labels?: Record<string, string> }, source?: string) =>
    action("create", source, () => invokePending<VolumeSummary>("create_volume", { config })),
  removeVolume: (name: string, options?: { force?: boolean }, source?: string) =>
    action("remove", source, () => invokePending<void>("remove_volume", { name, options })),
  pruneVolumes: (options?: { filters?: Record<string, string[]> }, source?: string) =>
    action("prune", source, () => invokePending<{ volumes_deleted: string[]; space_reclaimed: number }>("prune_volumes", { options })),
};
