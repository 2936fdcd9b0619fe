import type { Channel } from "../bridge";
import { guarded, invoke } from "./call";

export interface OverviewStats {
  container: { total: number; running: number };
  image: { total: number; size: number; in_use: number };
}

export interface ContainerStatsSummary {
  id: string;
  name: string;
  cpu_percent: number;
  memory_usage: number;
  memory_limit: number;
  memory_percent: number;
  network_rx: number;
  network_tx: number;
  block_read: number;
  block_write: number;
}

export interface AllContainersStats {
  containers: ContainerStatsSummary[];
  total_cpu_percent: number;
  total_memory_usage: number;
  total_memory_limit: number;
  total_network_rx: number;
  total_network_tx: number;
  total_block_read: number;
  total_block_write: number;
}

export const statsCommands = {
  stats: (channel: Channel) => invoke<void>("stats", { channel }),
  stopStats: (id: string) => guarded(invoke<void>("stop_stats", { id }), "stopStats error:"),
  overviewStats: () => guarded(invoke<OverviewStats>("overview_stats"), "overviewStats error:"),
  dockerInfo: () => invoke<Record<string, unknown>>("docker_info"),
  allContainersStats: () => invoke<AllContainersStats>("all_containers_stats"),
};
