import { afterEach, describe, expect, it, vi } from "vitest";
import type { ContainerStatsReading } from "../../commands/stats";
import { ContainerHistory, EVICT_AFTER_MS, HISTORY_LIMIT, acquireHistory, pointsWithin, releaseHistory, type StatsPoint } from "./stats-history";

const reading = (rx: number, total = rx): ContainerStatsReading => ({
  networks: { eth0: { rx_bytes: rx, tx_bytes: 0 } },
  memory_stats: { usage: 512, limit: 1024 },
  cpu_stats: { cpu_usage: { total_usage: total }, system_cpu_usage: total * 4 },
  precpu_stats: { cpu_usage: { total_usage: 0 }, system_cpu_usage: 0 },
});

afterEach(() => vi.useRealTimers());

describe("a container's history", () => {
  it("takes the first reading as the baseline and adds a point from the second on", () => {
    const h = new ContainerHistory();
    expect(h.push(reading(100), 10_000)).toEqual({ before: undefined, seconds: 0 });
    expect(h.points).toEqual([]);
    const step = h.push(reading(300), 12_000);
    expect(step.seconds).toBe(2);
    expect(step.before?.networks?.eth0.rx_bytes).toBe(100);
    expect(h.points).toEqual([
      { timestamp: 12_000, cpuPercent: 25, memoryPercent: 50, memoryUsed: 512, memoryLimit: 1024, networkRx: 100, networkTx: 0, diskRead: 0, diskWrite: 0 },
    ]);
  });

  it("keeps the newest 900 points", () => {
    const h = new ContainerHistory();
    for (let i = 0; i <= HISTORY_LIMIT + 5; i++) h.push(reading(i * 10), i * 1000);
    expect(h.points).toHaveLength(HISTORY_LIMIT);
    expect(h.points[0].timestamp).toBe(6000);
    expect(h.points.at(-1)?.timestamp).toBe((HISTORY_LIMIT + 5) * 1000);
  });

  it.each([
    ["1m", 60],
    ["5m", 300],
    ["15m", 900],
  ] as const)("the %s range shows the points of the last %d seconds", (range, seconds) => {
    const now = 2_000_000;
    const points = Array.from({ length: 1000 }, (_, i) => ({ timestamp: now - i * 1000 }) as StatsPoint).reverse();
    expect(pointsWithin(points, range, now)).toHaveLength(seconds);
    expect(pointsWithin([], range, now)).toEqual([]);
  });
});

describe("buffers per container", () => {
  it("survive a switch away and back within 30 s, and are gone after it", () => {
    vi.useFakeTimers();
    const a = acquireHistory("a");
    a.push(reading(1), 0);
    a.push(reading(2), 1000);
    releaseHistory("a");
    vi.advanceTimersByTime(EVICT_AFTER_MS - 1);
    expect(acquireHistory("a")).toBe(a);
    releaseHistory("a");
    vi.advanceTimersByTime(EVICT_AFTER_MS - 1);
    // The second acquire cancelled the first timer: still there.
    expect(acquireHistory("a").points).toHaveLength(1);
    releaseHistory("a");
    vi.advanceTimersByTime(EVICT_AFTER_MS);
    expect(acquireHistory("a")).not.toBe(a);
    expect(acquireHistory("a").points).toEqual([]);
  });
});
