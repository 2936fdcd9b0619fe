import { statsCommands, type AllContainersStats, type SystemInfo } from "../../commands/stats";
import { formatClock } from "../../lib/format";
import type { Slice } from "./types";

export interface ResourceSample {
  time: string;
  cpu: number;
  memory: number;
  networkRx: number;
  networkTx: number;
  diskRead: number;
  diskWrite: number;
}

export interface StatsSlice {
  containerStats: { total: number; running: number };
  imageStats: { total: number; size: number; in_use: number };
  dockerInfo: SystemInfo | null;
  resourceStats: AllContainersStats | null;
  resourceHistory: ResourceSample[];
  resourceStatsInterval: ReturnType<typeof setInterval> | null;
  resourceStatsPollingRate: number;
  fetchOverviewStats(): Promise<void>;
  fetchDockerInfo(): Promise<void>;
  startResourceStatsPolling(): void;
  stopResourceStatsPolling(): void;
  setResourceStatsPollingRate(milliseconds: number): void;
}

export const DEFAULT_POLLING_RATE = 10000;
const HISTORY_LIMIT = 60;

/** Bytes per second between two readings of a counter; 0 without a baseline or when the total fell. */
export function counterRate(now: number, before: number | undefined, seconds: number): number {
  if (!before || before <= 0 || seconds <= 0) return 0;
  return Math.max(0, (now - before) / seconds);
}

// The totals of the previous poll and when it came; forgotten when polling stops.
let previous: { at: number; rx: number; tx: number; read: number; write: number } | null = null;
// A poll still under way when polling stops (or restarts) must not leave its totals behind.
let generation = 0;
let busy: number | null = null;

export const createStatsSlice: Slice<StatsSlice> = (set, get) => {
  async function tick() {
    // A slow engine (many containers) must not pile up readings: skip while one is out.
    if (busy === generation) return;
    const started = generation;
    busy = started;
    try {
      const stats = await statsCommands.allContainersStats();
      if (started !== generation) return;
      const now = Date.now();
      const seconds = previous ? (now - previous.at) / 1000 : 0;
      const sample: ResourceSample = {
        time: formatClock(now),
        cpu: stats.total_cpu_percent,
        memory: stats.total_memory_usage,
        networkRx: counterRate(stats.total_network_rx, previous?.rx, seconds),
        networkTx: counterRate(stats.total_network_tx, previous?.tx, seconds),
        diskRead: counterRate(stats.total_block_read, previous?.read, seconds),
        diskWrite: counterRate(stats.total_block_write, previous?.write, seconds),
      };
      previous = { at: now, rx: stats.total_network_rx, tx: stats.total_network_tx, read: stats.total_block_read, write: stats.total_block_write };
      set({ resourceStats: stats, resourceHistory: [...get().resourceHistory, sample].slice(-HISTORY_LIMIT) });
    } catch (error) {
      console.error("Failed to fetch resource stats:", error);
    } finally {
      if (busy === started) busy = null;
    }
  }

  return {
    containerStats: { total: 0, running: 0 },
    imageStats: { total: 0, size: 0, in_use: 0 },
    dockerInfo: null,
    resourceStats: null,
    resourceHistory: [],
    resourceStatsInterval: null,
    resourceStatsPollingRate: DEFAULT_POLLING_RATE,

    async fetchOverviewStats() {
      const result = await statsCommands.overviewStats();
      if (result) set({ containerStats: result.container, imageStats: result.image });
    },

    async fetchDockerInfo() {
      try {
        set({ dockerInfo: await statsCommands.dockerInfo() });
      } catch (error) {
        console.error("Failed to fetch docker info:", error);
      }
    },

    startResourceStatsPolling() {
      // Nothing polls while the main window is hidden; showing it starts the poll again.
      if (get().resourceStatsInterval || document.hidden) return;
      const timer = setInterval(() => void tick(), get().resourceStatsPollingRate);
      set({ resourceStatsInterval: timer });
      void tick();
    },

    stopResourceStatsPolling() {
      const timer = get().resourceStatsInterval;
      if (!timer) return;
      clearInterval(timer);
      set({ resourceStatsInterval: null });
      previous = null;
      generation += 1;
    },

    setResourceStatsPollingRate(milliseconds) {
      if (milliseconds === get().resourceStatsPollingRate) return;
      set({ resourceStatsPollingRate: milliseconds });
      if (get().resourceStatsInterval) {
        get().stopResourceStatsPolling();
        get().startResourceStatsPolling();
      }
    },
  };
};
