// Sizes and durations as a docker run line writes them (512m, 1.5g, 1m30s, 500ms).

// As the docker CLI reads sizes: binary units, "512m", "1.5g", "10 MB" and "64MiB" alike.
const SIZE = /^(\d+(?:\.\d+)?)\s*(?:([kmgtp])i?)?b?$/i;
const SIZE_POWER: Record<string, number> = { k: 1, m: 2, g: 3, t: 4, p: 5 };

/** Bytes of a size with an optional binary unit (k, m, g, t, p; "i" and a trailing b allowed); nothing for other text. */
export function parseSize(text: string): number | undefined {
  const m = SIZE.exec(text);
  if (!m) return undefined;
  const power = m[2] ? SIZE_POWER[m[2].toLowerCase()] : 0;
  return Math.floor(Number(m[1]) * 1024 ** power);
}

const DURATION = /^(\d+(?:\.\d+)?)\s*(ns|us|µs|ms|s|m|h)?$/i;
const NANOS: Record<string, number> = { ns: 1, us: 1e3, "µs": 1e3, ms: 1e6, s: 1e9, m: 60e9, h: 3600e9 };

/** Nanoseconds of a duration (a number with one unit, seconds without one, or a compound like 1h2m3s). */
export function parseDuration(text: string): number | undefined {
  if (!text) return undefined;
  const simple = DURATION.exec(text);
  if (simple) return Math.floor(Number(simple[1]) * NANOS[(simple[2] ?? "s").toLowerCase()]);
  const part = (re: RegExp) => Number(re.exec(text)?.[1] ?? 0);
  const total =
    part(/(\d+)h/i) * NANOS.h + part(/(\d+)m(?!s)/i) * NANOS.m + part(/(\d+(?:\.\d+)?)s/i) * NANOS.s + part(/(\d+)ms/i) * NANOS.ms;
  const sum = Math.floor(total);
  return sum === 0 ? undefined : sum;
}

/** Whole nanoseconds of a decimal CPU count ("1.5" gives 1500000000), exact to the digit; nothing for other text. */
export function cpusToNano(text: string): number | undefined {
  const m = /^(\d*)(?:\.(\d*))?$/.exec(text);
  if (!m || (!m[1] && !m[2])) return undefined;
  return Number(m[1] || "0") * 1e9 + Number((m[2] ?? "").padEnd(9, "0").slice(0, 9));
}

/**
 * A duration in nanoseconds written as Go's duration parser (the docker CLI's) and
 * parseDuration both read it, in the largest unit that keeps it whole: "30s", "500ms".
 */
export function formatDuration(nanos: number): string {
  for (const [unit, size] of [["h", 3600e9], ["m", 60e9], ["s", 1e9], ["ms", 1e6], ["us", 1e3]] as const) {
    if (nanos % size === 0) return `${nanos / size}${unit}`;
  }
  return `${nanos}ns`;
}

/** The CPU count of whole nanoseconds, without trailing zeros ("1.5" for 1500000000). */
export function nanoToCpus(nano: number): string {
  const whole = Math.floor(nano / 1e9);
  const fraction = String(nano % 1e9).padStart(9, "0").replace(/0+$/, "");
  return fraction ? `${whole}.${fraction}` : String(whole);
}
