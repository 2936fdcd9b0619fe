// How the events page reads one engine event: its time, the form it is searched and
// shown in, whether the page's filter keeps it, and the figures above the list.
import type { EngineEvent } from "../../commands/events";
import type { EventExportFormat, LoadEventsOptions } from "../../commands/event-storage";
import type { EventFilter } from "../../stores/app";
import { eventTimeSecs } from "../../stores/app/event-rules";

export { eventTimeSecs as displayTime };

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

/** The event with its keys as the page shows them: "ID" becomes "id", others start in lower case. */
export function displayForm(value: unknown): Json {
  if (Array.isArray(value)) return value.map(displayForm);
  if (value !== null && typeof value === "object") {
    return Object.fromEntries(
      Object.entries(value as Record<string, unknown>).map(([k, v]) => [k === "ID" ? "id" : k.charAt(0).toLowerCase() + k.slice(1), displayForm(v)]),
    );
  }
  return value as Json;
}

const lower = (s: string | undefined) => (s ?? "").toLowerCase();
const anyContained = (needles: string[], haystacks: (string | undefined)[]) =>
  needles.some((n) => haystacks.some((h) => h !== undefined && lower(h).includes(n.toLowerCase())));

/** The events the page shows for its filter and search text, in list order. */
export function filterEvents(events: EngineEvent[], filter: EventFilter, search: string): EngineEvent[] {
  const types = new Set(filter.types.map((t) => t.toLowerCase()));
  const actions = new Set(filter.actions.map((a) => a.toLowerCase()));
  const needle = search.trim().toLowerCase();
  return events.filter((e) => {
    const t = eventTimeSecs(e);
    if (filter.since !== undefined && t < filter.since) return false;
    if (filter.until !== undefined && t > filter.until) return false;
    if (types.size && !types.has(lower(e.Type))) return false;
    if (actions.size && !actions.has(lower(e.Action))) return false;
    const attrs = e.Actor?.Attributes ?? {};
    if (filter.containers.length && !anyContained(filter.containers, [e.Actor?.ID, attrs.name, attrs.container])) return false;
    if (filter.images.length && !anyContained(filter.images, [attrs.image])) return false;
    if (needle && !JSON.stringify(displayForm(e)).toLowerCase().includes(needle)) return false;
    return true;
  });
}

export interface KindCounts {
  total: number;
  container: number;
  image: number;
  network: number;
  volume: number;
}

export function kindCounts(events: EngineEvent[]): KindCounts {
  const counts: KindCounts = { total: events.length, container: 0, image: 0, network: 0, volume: 0 };
  for (const e of events) {
    const kind = lower(e.Type);
    if (kind === "container" || kind === "image" || kind === "network" || kind === "volume") counts[kind] += 1;
  }
  return counts;
}

/** "events_2024-05-01T10-20-30-123Z.json": the UTC time with ":" and "." made safe for file names. */
export function exportFileName(now: Date, format: EventExportFormat): string {
  return `events_${now.toISOString().replace(/[:.]/g, "-")}.${format}`;
}

/** What an export selects: the filter's time window and a type or action only when exactly one is chosen. */
export function exportOptions(filter: EventFilter): LoadEventsOptions {
  const options: LoadEventsOptions = {};
  if (filter.since !== undefined) options.since = filter.since;
  if (filter.until !== undefined) options.until = filter.until;
  if (filter.types.length === 1) options.eventType = filter.types[0];
  if (filter.actions.length === 1) options.action = filter.actions[0];
  return options;
}

/** A comma-separated text as a list: parts trimmed, empty ones dropped. */
export const splitList = (text: string) =>
  text
    .split(",")
    .map((s) => s.trim())
    .filter(Boolean);

export type ActionTone = "primary" | "danger" | "neutral";
const PRIMARY = new Set(["start", "create", "pull"]);
const DANGER = new Set(["stop", "die", "destroy", "kill"]);

export function actionTone(action: string | undefined): ActionTone {
  const a = lower(action);
  return PRIMARY.has(a) ? "primary" : DANGER.has(a) ? "danger" : "neutral";
}

/** How many of the four list filters hold something. */
export const activeFilterCount = (f: EventFilter) => [f.types, f.actions, f.containers, f.images].filter((l) => l.length > 0).length;

/** The unseen count as the floating button shows it. */
export const unseenText = (n: number) => (n > 99 ? "99+" : String(n));
