// The time window of the events page: presets, the local date-time inputs and the label
// of the applied window.
export const TIME_PRESETS = [
  { id: "5m", seconds: 5 * 60 },
  { id: "15m", seconds: 15 * 60 },
  { id: "1h", seconds: 60 * 60 },
  { id: "24h", seconds: 24 * 60 * 60 },
] as const;
export type PresetId = (typeof TIME_PRESETS)[number]["id"];

const pad = (n: number) => String(n).padStart(2, "0");

/** Seconds since the epoch as the value of a local date-time input ("2024-05-01T10:20"). */
export function toLocalInput(seconds: number | undefined): string {
  if (seconds === undefined) return "";
  const d = new Date(seconds * 1000);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

/** A local date-time input's value as whole seconds, or undefined when empty or unreadable. */
export function fromLocalInput(value: string): number | undefined {
  if (!value) return undefined;
  const ms = new Date(value).getTime();
  return Number.isNaN(ms) ? undefined : Math.floor(ms / 1000);
}

/** "05/01 10:20" in local time. */
export function shortTime(seconds: number): string {
  const d = new Date(seconds * 1000);
  return `${pad(d.getMonth() + 1)}/${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

/** "05/01 10:20 - 05/01 11:20"; an open end stays empty; null without any bound. */
export function rangeLabel(since: number | undefined, until: number | undefined): string | null {
  if (since === undefined && until === undefined) return null;
  return [since, until].map((s) => (s === undefined ? "" : shortTime(s))).join(" - ").trim();
}

export interface TimeChoice {
  preset: PresetId | null;
  since: string;
  until: string;
}

/** The window a choice applies: the typed bounds, else the preset up to now, else none. Null when the bounds are the wrong way round. */
export function applyTimeChoice(choice: TimeChoice, nowSeconds: number): { since?: number; until?: number } | null {
  const since = fromLocalInput(choice.since);
  const until = fromLocalInput(choice.until);
  if (since !== undefined && until !== undefined && since >= until) return null;
  if (since !== undefined || until !== undefined) return { since, until };
  const preset = TIME_PRESETS.find((p) => p.id === choice.preset);
  return preset ? { since: nowSeconds - preset.seconds, until: undefined } : { since: undefined, until: undefined };
}
