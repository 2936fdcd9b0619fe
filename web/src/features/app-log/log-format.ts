// Reading and writing the records of the core's log feed.
import type { AppLogEntry } from "../../stores/app";
import { formatTimestamp } from "../../lib/format";

// A terminal control sequence: ESC or CSI, then parameters, then one final character.
// eslint-disable-next-line no-control-regex
const CONTROL_SEQUENCE = /[\u001b\u009b][[()#;?]*(?:[0-9]{1,4}(?:;[0-9]{0,4})*)?[0-9A-ORZcf-nqry=><]/g;

const LOG_PREFIX = /^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[\w+\](?:\[[\w:]+\])?\s*/;

export const LEVELS = [
  { level: 1, name: "TRACE", label: "Trace", short: "T", value: "trace" },
  { level: 2, name: "DEBUG", label: "Debug", short: "D", value: "debug" },
  { level: 3, name: "INFO", label: "Info", short: "I", value: "info" },
  { level: 4, name: "WARN", label: "Warn", short: "W", value: "warn" },
  { level: 5, name: "ERROR", label: "Error", short: "E", value: "error" },
] as const;

export const ALL_LEVELS: ReadonlySet<number> = new Set(LEVELS.map((l) => l.level));

export const stripControlSequences = (message: string) => message.replace(CONTROL_SEQUENCE, "");

/** The message without its leading "[date][time][LEVEL][target]" prefix. */
export const withoutPrefix = (message: string) => message.replace(LOG_PREFIX, "");

export const levelName = (level: number) => LEVELS.find((l) => l.level === level)?.name ?? "UNKNOWN";

export interface LogCounts {
  total: number;
  byLevel: Record<number, number>;
}

export function countLogs(entries: AppLogEntry[]): LogCounts {
  const byLevel: Record<number, number> = { 1: 0, 2: 0, 3: 0, 4: 0, 5: 0 };
  for (const entry of entries) if (entry.level in byLevel) byLevel[entry.level] += 1;
  return { total: entries.length, byLevel };
}

/** The shown entries, newest first. */
export function filterLogs(entries: AppLogEntry[], levels: ReadonlySet<number>, search: string): AppLogEntry[] {
  const needle = search.toLowerCase();
  const shown: AppLogEntry[] = [];
  for (let i = entries.length - 1; i >= 0; i -= 1) {
    const entry = entries[i];
    if (!levels.has(entry.level)) continue;
    if (needle && !entry.message.toLowerCase().includes(needle)) continue;
    shown.push(entry);
  }
  return shown;
}

export function exportFileName(now: Date): string {
  return `app-log_${now.toISOString().replace(/[:.]/g, "-")}.log`;
}

/** Oldest first, one line per entry, no line feed after the last. */
export function exportText(shownNewestFirst: AppLogEntry[]): string {
  return [...shownNewestFirst]
    .reverse()
    .map((e) => `[${new Date(e.timestamp).toISOString()}] [${levelName(e.level)}] ${e.message}`)
    .join("\n");
}

export function copyLine(entry: AppLogEntry): string {
  return `[${formatTimestamp(entry.timestamp)}] [${levelName(entry.level)}] ${entry.message}`;
}
