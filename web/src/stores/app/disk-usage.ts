// The engine's disk usage by kind, and the prune that frees it.
import { systemCommands, type PruneOptions, type PruneSummary, type SystemDfSummary } from "../../commands/system";
import type { Slice } from "./types";

export interface DiskUsageSlice {
  systemDf: SystemDfSummary | null;
  isLoadingDf: boolean;
  isPruning: boolean;
  fetchSystemDf(): Promise<void>;
  systemPrune(options: PruneOptions): Promise<PruneSummary>;
}

export const createDiskUsageSlice: Slice<DiskUsageSlice> = (set) => ({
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
});
