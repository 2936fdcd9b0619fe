// The age of a Kubernetes object as every view writes it, from its RFC 3339 creation time:
// "Unknown" for a time that does not read, "<1m" under a minute (a time in the future too),
// then whole minutes, hours or days, each cut toward zero ("5m", "3h", "400d").
const RFC3339 = /^\d{4}-\d{2}-\d{2}[Tt ]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2})$/;

/** A creation time in milliseconds since the epoch; NaN for a time that does not read. */
export function creationTime(timestamp: string | null | undefined): number {
  if (!timestamp || !RFC3339.test(timestamp)) return NaN;
  return Date.parse(timestamp.replace(/^(.{10})[t ]/, "$1T").replace(/z$/, "Z"));
}

/** The age of a creation time read by `creationTime`: a list redrawn every minute reads each time once. */
export function ageSince(when: number, nowMs: number): string {
  if (Number.isNaN(when)) return "Unknown";
  const seconds = Math.trunc((nowMs - when) / 1000);
  if (seconds < 60) return "<1m";
  if (seconds < 3600) return `${Math.trunc(seconds / 60)}m`;
  if (seconds < 86400) return `${Math.trunc(seconds / 3600)}h`;
  return `${Math.trunc(seconds / 86400)}d`;
}

export function formatAge(timestamp: string | null | undefined, nowMs: number): string {
  return ageSince(creationTime(timestamp), nowMs);
}
