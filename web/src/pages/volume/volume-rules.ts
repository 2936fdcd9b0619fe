// What the Volumes page works out from the engine's volume records: search, usage, sizes,
// the create dialog's config and the browser's paths.
import type { VolumeSummary, VolumeUsage } from "../../commands/volume";

const MB = 1048576;

/** Two decimals of a byte count in MB: "1.50 MB". */
export const megabytes = (bytes: number) => `${(bytes / MB).toFixed(2)} MB`;

export const rowId = (v: VolumeSummary, index: number) => v.Name || `row-${index}`;

/** The engine's own usage when it sent one, else the disk usage summary's entry of that name. */
export function usageOf(v: VolumeSummary, usage: Record<string, VolumeUsage> | null): VolumeUsage | undefined {
  if (v.UsageData) return v.UsageData;
  return usage && v.Name ? usage[v.Name] : undefined;
}

export const refCount = (u: VolumeUsage | undefined) => (u && u.RefCount > 0 ? u.RefCount : 0);
export const inUse = (u: VolumeUsage | undefined) => refCount(u) > 0;
/** "-" without a size or with 0. */
export const sizeText = (u: VolumeUsage | undefined) => (u && u.Size > 0 ? megabytes(u.Size) : "-");

export function matchesSearch(v: VolumeSummary, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  return [v.Name, v.Driver, v.Scope, v.Mountpoint].some((f) => (f ?? "").toLowerCase().includes(q));
}

const entries = (m: Record<string, unknown> | null | undefined) => Object.entries(m ?? {});

export const hasDetails = (v: VolumeSummary) => entries(v.Labels).length + entries(v.Options).length + entries(v.Status).length > 0;

export const pairTexts = (m: Record<string, unknown> | null | undefined) => entries(m).map(([k, val]) => `${k}=${String(val)}`);

export interface KeyValueRow {
  key: string;
  value: string;
}

/** Rows whose trimmed key and value are both filled, as a map (a later key wins); nothing when none is. */
export function rowsToMap(rows: KeyValueRow[]): Record<string, string> | undefined {
  const out: Record<string, string> = {};
  for (const r of rows) {
    const key = r.key.trim();
    const value = r.value.trim();
    if (key && value) out[key] = value;
  }
  return Object.keys(out).length ? out : undefined;
}

export interface CreateVolumeInput {
  name: string;
  driver: string;
  labels: KeyValueRow[];
  options: KeyValueRow[];
}

export function createVolumeConfig(input: CreateVolumeInput) {
  const labels = rowsToMap(input.labels);
  const driverOpts = rowsToMap(input.options);
  return {
    name: input.name.trim(),
    driver: input.driver,
    ...(labels ? { labels } : {}),
    ...(driverOpts ? { driver_opts: driverOpts } : {}),
  };
}

export const BROWSER_BASE = "/data";

/**
 * A path of the browser's view inside the helper's mount point. "." and ".." are resolved
 * first and "/data" counts only as the whole first segment, so no path leaves the volume:
 * "/" is "/data", "/etc" is "/data/etc", "/database" is "/data/database", "/data/../etc" is "/data/etc".
 */
export function resolvePath(path: string): string {
  const parts: string[] = [];
  for (const segment of path.split("/")) {
    if (!segment || segment === ".") continue;
    if (segment === "..") parts.pop();
    else parts.push(segment);
  }
  if (parts[0] === "data") parts.shift();
  return parts.length ? `${BROWSER_BASE}/${parts.join("/")}` : BROWSER_BASE;
}
