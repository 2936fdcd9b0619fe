// The engine's volumes, with their usage beside them. The engine fills a volume's usage only
// in its disk usage summary, so sizes and reference counts come from there, by name; the
// list is stored as soon as it arrives, the usage when it follows.
import { systemCommands } from "../../commands/system";
import { volumeCommands, type VolumeSummary, type VolumeUsage } from "../../commands/volume";
import { fetchInto } from "./list";
import type { Slice } from "./types";

export interface VolumesSlice {
  volumes: VolumeSummary[];
  /** Usage by volume name; null before it was read or when the summary failed. */
  volumeUsage: Record<string, VolumeUsage> | null;
  fetchVolumes(): Promise<void>;
}

async function readUsage(): Promise<Record<string, VolumeUsage> | null> {
  try {
    const df = await systemCommands.systemDf();
    const out: Record<string, VolumeUsage> = {};
    for (const v of df.volumes) if (v.size >= 0 || v.refCount >= 0) out[v.name] = { Size: Math.max(v.size, 0), RefCount: Math.max(v.refCount, 0) };
    return out;
  } catch (error) {
    console.error("fetch volume usage error", error);
    return null;
  }
}

export const createVolumesSlice: Slice<VolumesSlice> = (set, get) => ({
  volumes: [],
  volumeUsage: null,
  async fetchVolumes() {
    const usage = readUsage().then((volumeUsage) => set({ volumeUsage }));
    await fetchInto({ set, get }, "volumes", () => volumeCommands.listVolumes(), { failure: "fetch volumes error" });
    await usage;
  },
});
