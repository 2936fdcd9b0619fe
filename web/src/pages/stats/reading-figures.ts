// What the statistics page computes from the engine's raw readings of one container.
import type { BlkioEntry, ContainerStatsReading, CpuReading, NetworkCounters } from "../../commands/stats";

const n = (v: number | null | undefined) => v ?? 0;
const totalUsage = (c: CpuReading | null | undefined) => n(c?.cpu_usage?.total_usage);

/** Share of the host's CPU time the container took since the previous reading, 0 to 100 (no CPU-count factor). */
export function cpuPercent(r: ContainerStatsReading): number {
  if (!r.cpu_stats || !r.precpu_stats) return 0;
  const container = totalUsage(r.cpu_stats) - totalUsage(r.precpu_stats);
  const host = n(r.cpu_stats.system_cpu_usage) - n(r.precpu_stats.system_cpu_usage);
  if (container <= 0 || host <= 0) return 0;
  return Math.min(100, (container / host) * 100);
}

/** User and kernel time as percent of the container's CPU time since the previous reading. */
export function cpuSplit(r: ContainerStatsReading): { user: number; kernel: number } {
  const now = r.cpu_stats?.cpu_usage;
  const before = r.precpu_stats?.cpu_usage;
  const total = n(now?.total_usage) - n(before?.total_usage);
  if (total <= 0) return { user: 0, kernel: 0 };
  return {
    user: ((n(now?.usage_in_usermode) - n(before?.usage_in_usermode)) / total) * 100,
    kernel: ((n(now?.usage_in_kernelmode) - n(before?.usage_in_kernelmode)) / total) * 100,
  };
}

export interface MemoryFigures {
  used: number;
  /** null when the engine gave no limit. */
  limit: number | null;
  percent: number;
  cache: number;
  active: number;
  shared: number;
  /** Only engines that account swap report it. */
  swap: number | null;
}

export function memoryFigures(r: ContainerStatsReading): MemoryFigures {
  const m = r.memory_stats;
  const stats = m?.stats ?? {};
  const used = n(m?.usage);
  const limit = m?.limit ? m.limit : null;
  const cache = n(stats.active_file) + n(stats.inactive_file);
  return {
    used,
    limit,
    // Without a limit there is nothing to take a percentage of.
    percent: limit ? (used / limit) * 100 : 0,
    cache,
    active: used - cache,
    shared: n(stats.shmem),
    swap: stats.swap ?? null,
  };
}

/** Bytes (or packets) per second between two totals; never negative. */
export function rateOf(now: number, before: number, seconds: number): number {
  if (seconds <= 0) return 0;
  return Math.max(0, (now - before) / seconds);
}

// Engines on cgroup v1 name the operations "Read" and "Write".
const isRead = (op?: string) => op === "read" || op === "Read";
const isWrite = (op?: string) => op === "write" || op === "Write";

export function blockTotals(entries: BlkioEntry[]): { read: number; write: number } {
  let read = 0;
  let write = 0;
  for (const e of entries) {
    if (isRead(e.op)) read += n(e.value);
    else if (isWrite(e.op)) write += n(e.value);
  }
  return { read, write };
}

export function networkTotals(networks: Record<string, NetworkCounters> | null | undefined): { rx: number; tx: number } {
  let rx = 0;
  let tx = 0;
  for (const c of Object.values(networks ?? {})) {
    rx += n(c.rx_bytes);
    tx += n(c.tx_bytes);
  }
  return { rx, tx };
}

export interface Rates {
  networkRx: number;
  networkTx: number;
  diskRead: number;
  diskWrite: number;
}

/** Network and disk rates of a reading against the previous one, `seconds` apart. */
export function readingRates(now: ContainerStatsReading, before: ContainerStatsReading | undefined, seconds: number): Rates {
  const out: Rates = { networkRx: 0, networkTx: 0, diskRead: 0, diskWrite: 0 };
  if (!before || seconds <= 0) return out;
  if (now.networks && before.networks) {
    const current = networkTotals(now.networks);
    // Against the previous values of those interfaces that the previous reading also has.
    let rx = 0;
    let tx = 0;
    for (const name of Object.keys(now.networks)) {
      const p = before.networks[name];
      rx += n(p?.rx_bytes);
      tx += n(p?.tx_bytes);
    }
    out.networkRx = rateOf(current.rx, rx, seconds);
    out.networkTx = rateOf(current.tx, tx, seconds);
  }
  const nowBlk = now.blkio_stats?.io_service_bytes_recursive;
  const beforeBlk = before.blkio_stats?.io_service_bytes_recursive;
  if (nowBlk && beforeBlk) {
    const a = blockTotals(nowBlk);
    const b = blockTotals(beforeBlk);
    out.diskRead = rateOf(a.read, b.read, seconds);
    out.diskWrite = rateOf(a.write, b.write, seconds);
  }
  return out;
}

export interface InterfaceRow {
  name: string;
  rxRate: number;
  txRate: number;
  rxBytes: number;
  txBytes: number;
  rxPacketRate: number;
  txPacketRate: number;
  rxPackets: number;
  txPackets: number;
  rxErrors: number;
  txErrors: number;
  rxDropped: number;
  txDropped: number;
}

/** One row per interface of the current reading; rates against the same interface of the previous one. */
export function interfaceRows(now: ContainerStatsReading, before: ContainerStatsReading | undefined, seconds: number): InterfaceRow[] {
  if (!before) return [];
  return Object.entries(now.networks ?? {}).map(([name, c]) => {
    const p = before.networks?.[name];
    const rate = (key: keyof NetworkCounters) => (p ? rateOf(n(c[key]), n(p[key]), seconds) : 0);
    return {
      name,
      rxRate: rate("rx_bytes"),
      txRate: rate("tx_bytes"),
      rxBytes: n(c.rx_bytes),
      txBytes: n(c.tx_bytes),
      rxPacketRate: rate("rx_packets"),
      txPacketRate: rate("tx_packets"),
      rxPackets: n(c.rx_packets),
      txPackets: n(c.tx_packets),
      rxErrors: n(c.rx_errors),
      txErrors: n(c.tx_errors),
      rxDropped: n(c.rx_dropped),
      txDropped: n(c.tx_dropped),
    };
  });
}

export interface DeviceRow {
  device: string;
  readRate: number;
  writeRate: number;
  read: number;
  write: number;
}

/** "major:minor" of a block entry. */
export const deviceId = (e: BlkioEntry) => `${n(e.major)}:${n(e.minor)}`;

function deviceValues(entries: BlkioEntry[] | null | undefined): Map<string, { read?: number; write?: number }> {
  const out = new Map<string, { read?: number; write?: number }>();
  for (const e of entries ?? []) {
    const id = deviceId(e);
    const d = out.get(id) ?? {};
    // The first entry of each operation counts.
    if (isRead(e.op)) d.read ??= n(e.value);
    else if (isWrite(e.op)) d.write ??= n(e.value);
    out.set(id, d);
  }
  return out;
}

/** One row per device "major:minor" of the current reading; rates against the previous one. */
export function deviceRows(now: ContainerStatsReading, before: ContainerStatsReading | undefined, seconds: number): DeviceRow[] {
  if (!before) return [];
  const earlier = deviceValues(before.blkio_stats?.io_service_bytes_recursive);
  return [...deviceValues(now.blkio_stats?.io_service_bytes_recursive)].map(([device, v]) => {
    const p = earlier.get(device);
    const read = n(v.read);
    const write = n(v.write);
    return {
      device,
      read,
      write,
      readRate: p ? rateOf(read, n(p.read), seconds) : 0,
      writeRate: p ? rateOf(write, n(p.write), seconds) : 0,
    };
  });
}

/** "∞" for a missing or zero limit. */
export function pidsText(r: ContainerStatsReading): string {
  const limit = r.pids_stats?.limit;
  return `${n(r.pids_stats?.current)} / ${limit ? limit : "∞"}`;
}
