import { statsCommands, type AllContainersStats } from "../../commands/stats";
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
  dockerInfo: Record<string, unknown> | null;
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

// Counters of the previous reading; rates are the differences between polls.
const previous = { rx: 0, tx: 0, read: 0, write: 0 };
const delta = (now: number, before: number) => (before > 0 ? Math.max(0, now - before) : 0);

export const createStatsSlice: Slice<StatsSlice> = (set, get) => {
  async function tick() {
    try {
      const stats = await statsCommands.allContainersStats();
      const sample: ResourceSample = {
        time: formatClock(Date.now()),
        cpu: stats.total_cpu_percent,
        memory: stats.total_memory_usage,
        networkRx: delta(stats.total_network_rx, previous.rx),
        networkTx: delta(stats.total_network_tx, previous.tx),
        diskRead: delta(stats.total_block_read, previous.read),
        diskWrite: delta(stats.total_block_write, previous.write),
      };
      previous.rx = stats.total_network_rx;
      previous.tx = stats.total_network_tx;
      previous.read = stats.total_block_read;
      previous.write = stats.total_block_write;
      set({ resourceStats: stats, resourceHistory: [...get().resourceHistory, sample].slice(-HISTORY_LIMIT) });
    } catch (error) {
      console.error("all_containers_stats error", error);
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
        console.error("docker_info error", error);
      }
    },

    startResourceStatsPolling() {
      if (get().resourceStatsInterval) return;
      const timer = setInterval(() => void tick(), get().resourceStatsPollingRate);
      set({ resourceStatsInterval: timer });
      void tick();
    },

    stopResourceStatsPolling() {
      const timer = get().resourceStatsInterval;
      if (!timer) return;
      clearInterval(timer);
      set({ resourceStatsInterval: null });
      previous.rx = previous.tx = previous.read = previous.write = 0;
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
