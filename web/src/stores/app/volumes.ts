// The engine's volumes.
import { volumeCommands, type VolumeSummary } from "../../commands/volume";
import { fetchInto } from "./list";
import type { Slice } from "./types";

export interface VolumesSlice {
  volumes: VolumeSummary[];
  fetchVolumes(): Promise<void>;
}

export const createVolumesSlice: Slice<VolumesSlice> = (set, get) => ({
  volumes: [],
  async fetchVolumes() {
    await fetchInto({ set, get }, "volumes", () => volumeCommands.listVolumes(), { failure: "list_volumes error" });
  },
});
