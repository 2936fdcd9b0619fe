import { describe, expect, it } from "vitest";
import type { ContainerStatsReading } from "../../commands/stats";
import { cpuPercent, cpuSplit, deviceRows, interfaceRows, memoryFigures, pidsText, readingRates } from "./reading-figures";

const cpu = (total: number, system: number | null, online?: number, user = 0, kernel = 0) => ({
  cpu_usage: { total_usage: total, usage_in_usermode: user, usage_in_kernelmode: kernel },
  system_cpu_usage: system,
  online_cpus: online,
});

describe("CPU percent of the page (share of the host, no CPU-count factor)", () => {
  it.each([
    ["half of the host's time on 4 CPUs", cpu(1500, 3000, 4), cpu(1000, 2000, 4), 50],
    ["a fifth", cpu(200, 1000), cpu(0, 0), 20],
    ["previous host time absent", cpu(100, 1000), cpu(0, null), 10],
    ["container time did not grow", cpu(100, 2000), cpu(100, 1000), 0],
    ["host time did not grow", cpu(200, 1000), cpu(100, 1000), 0],
    ["more than the host's time is capped", cpu(5000, 2000), cpu(0, 1000), 100],
  ])("%s", (_, now, before, expected) => {
    expect(cpuPercent({ cpu_stats: now, precpu_stats: before })).toBeCloseTo(expected);
  });

  it("is 0 without the previous reading", () => {
    expect(cpuPercent({ cpu_stats: cpu(100, 1000) })).toBe(0);
  });

  it("splits user and kernel time as parts of the container's time", () => {
    expect(cpuSplit({ cpu_stats: cpu(1000, 0, 1, 700, 300), precpu_stats: cpu(600, 0, 1, 400, 200) })).toEqual({ user: 75, kernel: 25 });
    expect(cpuSplit({ cpu_stats: cpu(600, 0), precpu_stats: cpu(600, 0) })).toEqual({ user: 0, kernel: 0 });
  });
});

describe("memory figures", () => {
  it("takes cache from the file pages, shared memory from shmem, and swap only where the engine reports it", () => {
    const reading = { memory_stats: { usage: 1000, limit: 4000, stats: { active_file: 100, inactive_file: 50, shmem: 30 } } };
    expect(memoryFigures(reading)).toEqual({ used: 1000, limit: 4000, percent: 25, cache: 150, active: 850, shared: 30, swap: null });
    expect(memoryFigures({ memory_stats: { usage: 10, limit: 100, stats: { swap: 5 } } }).swap).toBe(5);
  });

  it("gives no percentage without a limit", () => {
    expect(memoryFigures({ memory_stats: { usage: 123 } })).toMatchObject({ used: 123, limit: null, percent: 0 });
    expect(memoryFigures({})).toMatchObject({ used: 0, limit: null, percent: 0, cache: 0, shared: 0 });
  });
});

describe("rates between two readings", () => {
  const reading = (eth0: number, eth1: number | null, read: number, write: number, op = (s: string) => s): ContainerStatsReading => ({
    networks: { eth0: { rx_bytes: eth0, tx_bytes: eth0 * 2 }, ...(eth1 === null ? {} : { eth1: { rx_bytes: eth1, tx_bytes: 0 } }) },
    blkio_stats: {
      io_service_bytes_recursive: [
        { major: 8, minor: 0, op: op("read"), value: read },
        { major: 8, minor: 0, op: op("write"), value: write },
        { major: 8, minor: 0, op: "total", value: read + write },
      ],
    },
  });

  it("divides the growth of each total by the seconds between the readings", () => {
    expect(readingRates(reading(3000, null, 400, 800), reading(1000, null, 0, 0), 2)).toEqual({
      networkRx: 1000,
      networkTx: 2000,
      diskRead: 200,
      diskWrite: 400,
    });
  });

  it("gives 0 for the first reading, no time elapsed, or a total that fell", () => {
    expect(readingRates(reading(10, null, 1, 1), undefined, 1)).toEqual({ networkRx: 0, networkTx: 0, diskRead: 0, diskWrite: 0 });
    expect(readingRates(reading(10, null, 1, 1), reading(0, null, 0, 0), 0).networkRx).toBe(0);
    expect(readingRates(reading(10, null, 1, 1), reading(500, null, 9, 9), 1)).toEqual({ networkRx: 0, networkTx: 0, diskRead: 0, diskWrite: 0 });
  });

  it("counts an interface the previous reading lacked against nothing", () => {
    expect(readingRates(reading(100, 50, 0, 0), reading(100, null, 0, 0), 1).networkRx).toBe(50);
  });

  it("counts block operations named as cgroup v1 names them too", () => {
    const upper = (s: string) => s[0].toUpperCase() + s.slice(1);
    expect(readingRates(reading(0, null, 300, 100, upper), reading(0, null, 100, 0, upper), 1)).toMatchObject({ diskRead: 200, diskWrite: 100 });
  });

  it("gives no disk rate when either reading lacks the block list", () => {
    expect(readingRates(reading(0, null, 300, 100), { networks: {} }, 1)).toMatchObject({ diskRead: 0, diskWrite: 0 });
  });
});

describe("detail rows", () => {
  it("rates each interface against the same interface of the previous reading", () => {
    const before = { networks: { eth0: { rx_bytes: 100, tx_bytes: 100, rx_packets: 10, tx_packets: 4 } } };
    const now = {
      networks: {
        eth0: { rx_bytes: 300, tx_bytes: 150, rx_packets: 14, tx_packets: 5, rx_errors: 1, tx_dropped: 2 },
        eth1: { rx_bytes: 9000, tx_bytes: 1 },
      },
    };
    const rows = interfaceRows(now, before, 2);
    expect(rows[0]).toMatchObject({ name: "eth0", rxRate: 100, txRate: 25, rxPacketRate: 2, txPacketRate: 0.5, rxErrors: 1, txDropped: 2 });
    expect(rows[1]).toMatchObject({ name: "eth1", rxRate: 0, txRate: 0, rxBytes: 9000 });
    expect(interfaceRows(now, undefined, 0)).toEqual([]);
  });

  it("takes one row per device from the first entry of each operation", () => {
    const entries = (read: number) => ({
      blkio_stats: {
        io_service_bytes_recursive: [
          { major: 8, minor: 0, op: "read", value: read },
          { major: 8, minor: 0, op: "read", value: 999999 },
          { major: 8, minor: 0, op: "write", value: 10 },
          { major: 253, minor: 1, op: "write", value: 5 },
        ],
      },
    });
    expect(deviceRows(entries(600), entries(100), 5)).toEqual([
      { device: "8:0", read: 600, write: 10, readRate: 100, writeRate: 0 },
      { device: "253:1", read: 0, write: 5, readRate: 0, writeRate: 0 },
    ]);
  });
});

it.each([
  [{ current: 3, limit: 0 }, "3 / ∞"],
  [{ current: 3 }, "3 / ∞"],
  [{ current: 7, limit: 100 }, "7 / 100"],
  [undefined, "0 / ∞"],
])("PIDs %j show %s", (pids, text) => expect(pidsText({ pids_stats: pids })).toBe(text));
