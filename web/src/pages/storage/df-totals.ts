// The figures the storage page derives from the engine's disk usage: the core adds
// no totals of its own.
import type { PruneOptions, PruneSummary, SystemDfSummary } from "../../commands/system";

export const KINDS = ["images", "containers", "volumes", "buildCache"] as const;
export type DfKind = (typeof KINDS)[number];

export interface KindUsage {
  count: number;
  total: number;
  reclaimable: number;
}

export type DfUsage = Record<DfKind, KindUsage>;

function usage<T>(rows: T[], size: (row: T) => number, unused: (row: T) => boolean): KindUsage {
  let total = 0;
  let reclaimable = 0;
  for (const row of rows) {
    const n = size(row);
    total += n;
    if (unused(row)) reclaimable += n;
  }
  return { count: rows.length, total, reclaimable };
}

export function dfUsage(df: SystemDfSummary): DfUsage {
  return {
    images: usage(df.images, (i) => i.size, (i) => i.containers === 0),
    containers: usage(df.containers, (c) => c.sizeRw, (c) => c.state !== "running"),
    // A volume the engine has no usage data for (-1) counts as empty.
    volumes: usage(df.volumes, (v) => Math.max(0, v.size), (v) => v.refCount === 0),
    buildCache: usage(df.buildCache, (b) => b.size, (b) => !b.inUse),
  };
}

export const sumOf = (u: DfUsage, field: "total" | "reclaimable") => KINDS.reduce((sum, k) => sum + u[k][field], 0);

/** "12.3%" of a whole, one decimal; "0%" of nothing. */
export function percentText(part: number, whole: number): string {
  return whole > 0 ? `${((part / whole) * 100).toFixed(1)}%` : "0%";
}

/** How full a kind's bar is: the share that is still in use. */
export const inUsePercent = (k: KindUsage) => (k.total > 0 ? ((k.total - k.reclaimable) / k.total) * 100 : 0);

/** What the ticked kinds would free; networks take no space. */
export function pruneEstimate(u: DfUsage, options: PruneOptions): number {
  return KINDS.reduce((sum, k) => sum + (options[k] ? u[k].reclaimable : 0), 0);
}

const PRUNED_ORDER = ["containers", "images", "networks", "volumes", "buildCache"] as const;
export type PrunedKind = (typeof PRUNED_ORDER)[number];

/** The kinds that lost something, with their counts, in the order the page names them. */
export function prunedCounts(summary: PruneSummary): { kind: PrunedKind; count: number }[] {
  return PRUNED_ORDER.filter((k) => summary[k].count > 0).map((kind) => ({ kind, count: summary[kind].count }));
}
