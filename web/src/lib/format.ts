const UNITS = ["B", "KB", "MB", "GB", "TB"] as const;

function unitStep(bytes: number): { value: number; unit: (typeof UNITS)[number] } {
  let index = 0;
  let value = bytes;
  while (value >= 1024 && index < UNITS.length - 1) {
    value /= 1024;
    index += 1;
  }
  return { value, unit: UNITS[index] };
}

/** "1.5 KB": the largest unit not above the value, two decimals with trailing zeros dropped. */
export function formatBytes(bytes: number): string {
  if (!(bytes > 0)) return "0 B";
  const { value, unit } = unitStep(bytes);
  return `${Number(value.toFixed(2))} ${unit}`;
}

/** "512.0 MB": the same unit choice with one decimal, whole bytes as they are. */
export function formatBytesOneDecimal(bytes: number): string {
  if (!(bytes > 0)) return "0 B";
  const { value, unit } = unitStep(bytes);
  return unit === "B" ? `${value} B` : `${value.toFixed(1)} ${unit}`;
}

/** A rate split into its number (one decimal) and unit ("KB/s"), drawn apart by the caller. */
export function formatRate(bytesPerSecond: number): { value: string; unit: string } {
  if (!(bytesPerSecond > 0)) return { value: "0", unit: "B/s" };
  const { value, unit } = unitStep(bytesPerSecond);
  return { value: Number(value.toFixed(2)).toFixed(1), unit: `${unit}/s` };
}

const RELATIVE_STEPS: [number, string][] = [
  [365 * 86400, "year"],
  [30 * 86400, "month"],
  [7 * 86400, "week"],
  [86400, "day"],
  [3600, "hour"],
  [60, "minute"],
];

/** English relative time of a moment given in seconds since the epoch. */
export function formatRelativeTime(epochSeconds: number, nowMs: number = Date.now()): string {
  const elapsed = Math.floor(nowMs / 1000 - epochSeconds);
  for (const [size, name] of RELATIVE_STEPS) {
    if (elapsed >= size) {
      const n = Math.floor(elapsed / size);
      return `${n} ${name}${n === 1 ? "" : "s"} ago`;
    }
  }
  return "just now";
}

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

/** "HH:mm:ss" in local time. */
export function formatClock(ms: number): string {
  const d = new Date(ms);
  return `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
}

/** "yyyy-MM-dd HH:mm:ss" in local time, with ".SSS" when asked. */
export function formatTimestamp(ms: number, withMillis = false): string {
  const d = new Date(ms);
  const base = `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${formatClock(ms)}`;
  return withMillis ? `${base}.${pad(d.getMilliseconds(), 3)}` : base;
}

/** Rounds halves up, as the tray texts do (1.5 gives 2). */
function roundHalfUp(n: number): number {
  return Math.floor(n + 0.5);
}

/** The tray's short memory form: 512, 12K, 123M, 1.5G (1 K = 1024 bytes). */
export function formatShortMemory(bytes: number): string {
  const k = 1024;
  if (bytes < k) return String(bytes);
  if (bytes < k * k) return `${roundHalfUp(bytes / k)}K`;
  if (bytes < k * k * k) return `${roundHalfUp(bytes / (k * k))}M`;
  return `${(roundHalfUp((bytes / (k * k * k)) * 10) / 10).toFixed(1)}G`;
}

/** A value as text, or "-" where there is none (null, undefined or empty). */
export const dash = (value: string | number | null | undefined): string => (value === null || value === undefined || value === "" ? "-" : String(value));
