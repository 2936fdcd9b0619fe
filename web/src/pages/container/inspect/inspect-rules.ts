// What the inspect page makes of a container's list and inspect records.
import type { ContainerMount, ContainerNetwork, ContainerSummary } from "../../../commands/container";
import { formatBytesOneDecimal } from "../../../lib/format";

type Rec = Record<string, unknown>;

/** The parts of the engine's inspect record the page reads. */
export interface InspectRecord {
  Config?: {
    Image?: string;
    Cmd?: string[] | null;
    Entrypoint?: string[] | null;
    Env?: string[] | null;
    Labels?: Record<string, string> | null;
    Healthcheck?: Rec | null;
  };
  HostConfig?: Rec & { RestartPolicy?: { Name?: string } };
  State?: { Health?: { Status?: string } };
  NetworkSettings?: { Networks?: Record<string, ContainerNetwork> | null };
  Mounts?: ContainerMount[] | null;
  [key: string]: unknown;
}

export const capitalize = (text: string): string => (text ? text[0].toUpperCase() + text.slice(1) : text);

/** "-" stands for an empty value in the page's tables. */
export const orDash = (value: unknown): string => (value === undefined || value === null || value === "" ? "-" : String(value));

export const displayName = (c: ContainerSummary, unnamed: string): string => (c.Names?.[0] ?? "").replace(/^\//, "") || unnamed;

/** Entrypoint and command joined by blanks; the list record's command when that gives nothing. */
export function commandText(inspect: InspectRecord | undefined, listed: ContainerSummary): string {
  const config = inspect?.Config;
  const parts = [config?.Entrypoint, config?.Cmd].filter((p): p is string[] => Array.isArray(p) && p.length > 0).map((p) => p.join(" "));
  return parts.join(" ") || listed.Command || "";
}

/** Each entry split at its first "=" (an entry without one is all key). */
export function splitEnv(env: string[] | null | undefined): [string, string][] {
  return (env ?? []).map((entry) => {
    const at = entry.indexOf("=");
    return at < 0 ? [entry, ""] : [entry.slice(0, at), entry.slice(at + 1)];
  });
}

/** A field under its engine name, else under its snake_case name. */
function field(record: Rec | null | undefined, pascal: string, snake: string): unknown {
  if (!record) return undefined;
  return record[pascal] ?? record[snake];
}
const num = (v: unknown): number => (typeof v === "number" ? v : 0);

export type CpuLimit =
  | { key: "cores"; count: string }
  | { key: "coresPinned"; count: string; cpus: string }
  | { key: "coresQuota"; count: string }
  | { key: "shares"; count: string }
  | { key: "noLimit" };

export function cpuLimit(hostConfig: Rec | undefined): CpuLimit {
  const nano = num(field(hostConfig, "NanoCpus", "nano_cpus"));
  const pinned = field(hostConfig, "CpusetCpus", "cpuset_cpus");
  const quota = num(field(hostConfig, "CpuQuota", "cpu_quota"));
  const period = num(field(hostConfig, "CpuPeriod", "cpu_period"));
  const shares = num(field(hostConfig, "CpuShares", "cpu_shares"));
  if (nano > 0) {
    const count = String(nano / 1_000_000_000);
    return typeof pinned === "string" && pinned ? { key: "coresPinned", count, cpus: pinned } : { key: "cores", count };
  }
  if (quota > 0 && period > 0) return { key: "coresQuota", count: (quota / period).toFixed(2) };
  if (shares > 0 && shares !== 1024) return { key: "shares", count: String(shares) };
  return { key: "noLimit" };
}

/** A memory limit as a size, or null for "No limit". */
export function memoryLimit(hostConfig: Rec | undefined, which: "memory" | "swap"): string | null {
  const value = num(which === "memory" ? field(hostConfig, "Memory", "memory") : field(hostConfig, "MemorySwap", "memory_swap"));
  return value > 0 ? formatBytesOneDecimal(value) : null;
}

/** The health check's test words, or null when the container has none. */
export function healthcheckText(healthcheck: Rec | null | undefined): string | null {
  const test = field(healthcheck, "Test", "test");
  return Array.isArray(test) ? test.join(" ") : null;
}

export interface MountRow {
  type: string;
  source: string;
  fullSource: string;
  destination: string;
  rw: string;
}

export const mountRow = (m: ContainerMount): MountRow => ({
  type: orDash(capitalize(m.Type ?? "")),
  source: orDash(m.Name || m.Source),
  fullSource: m.Source ?? "",
  destination: orDash(m.Destination),
  rw: m.RW ? "✓" : "✗",
});
