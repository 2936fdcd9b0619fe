// The statistics page's history: one buffer per container, kept for a while after the page
// stops showing it so that switching back shows the recent past.
import type { ContainerStatsReading } from "../../commands/stats";
import { cpuPercent, memoryFigures, readingRates } from "./reading-figures";

export interface StatsPoint {
  timestamp: number;
  cpuPercent: number;
  memoryPercent: number;
  memoryUsed: number;
  memoryLimit: number;
  networkRx: number;
  networkTx: number;
  diskRead: number;
  diskWrite: number;
}

export const HISTORY_LIMIT = 900;
export const EVICT_AFTER_MS = 30_000;
export const RANGES = { "1m": 60, "5m": 300, "15m": 900 } as const;
export type RangeKey = keyof typeof RANGES;

/** What one reading did to a buffer: the reading before it and how far apart they came. */
export interface Step {
  before?: ContainerStatsReading;
  seconds: number;
}

export class ContainerHistory {
  points: StatsPoint[] = [];
  #previous?: ContainerStatsReading;
  #previousAt = 0;

  /** The first reading only sets the baseline; each later one adds a point. */
  push(reading: ContainerStatsReading, now: number): Step {
    const before = this.#previous;
    const seconds = before ? (now - this.#previousAt) / 1000 : 0;
    if (before) {
      const memory = memoryFigures(reading);
      const point: StatsPoint = {
        timestamp: now,
        cpuPercent: cpuPercent(reading),
        memoryPercent: memory.percent,
        memoryUsed: memory.used,
        memoryLimit: memory.limit ?? 0,
        ...readingRates(reading, before, seconds),
      };
      // A new array each time: the charts compare by identity.
      this.points = this.points.length >= HISTORY_LIMIT ? [...this.points.slice(1 - HISTORY_LIMIT), point] : [...this.points, point];
    }
    this.#previous = reading;
    this.#previousAt = now;
    return { before, seconds };
  }
}

/** The points of the chosen range, newest last. */
export function pointsWithin(points: StatsPoint[], range: RangeKey, now: number): StatsPoint[] {
  const from = now - RANGES[range] * 1000;
  const first = points.findIndex((p) => p.timestamp > from);
  return first < 0 ? [] : first === 0 ? points : points.slice(first);
}

const buffers = new Map<string, { history: ContainerHistory; evict?: ReturnType<typeof setTimeout> }>();

/** The container's buffer, kept from eviction while the page shows it. */
export function acquireHistory(id: string): ContainerHistory {
  const entry = buffers.get(id);
  if (entry) {
    clearTimeout(entry.evict);
    entry.evict = undefined;
    return entry.history;
  }
  const history = new ContainerHistory();
  buffers.set(id, { history });
  return history;
}

/** The page left the container: its buffer goes unless it is shown again within 30 s. */
export function releaseHistory(id: string): void {
  const entry = buffers.get(id);
  if (!entry) return;
  clearTimeout(entry.evict);
  entry.evict = setTimeout(() => buffers.delete(id), EVICT_AFTER_MS);
}
