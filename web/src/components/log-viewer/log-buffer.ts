// The viewer's lines: a circular buffer of the newest 10000 in arrival order, so that a
// container that logs for days keeps the page's memory bounded.
//
// A followed stream brings tens of thousands of lines a second and the buffer turns over every
// fraction of a second, so it keeps no object per line: each field is a column of its own (the
// texts as they arrived, the kind in a byte, the time of arrival in a number array) and a line
// becomes a `LogItem` only when something asks for it (a drawn row, a copy). Lines are numbered
// in arrival order (their sequence number): the buffer holds the numbers from `first` to
// `next - 1`, and the number of a line never changes while it is held.
import type { LogEntry } from "../../commands/logs";

export const LOG_BUFFER_SIZE = 10000;

export interface LogItem {
  id: string;
  kind: "log" | "system";
  timestamp: string;
  /** The timestamp in milliseconds; the time of arrival when it does not parse. */
  timestampMs: number;
  stream: string;
  message: string;
}

const msOf = (timestamp: string, arrived: number) => {
  const parsed = Date.parse(timestamp);
  return Number.isNaN(parsed) ? arrived : parsed;
};

export function itemOf(entry: LogEntry, now: number = Date.now()): LogItem {
  return { id: entry.id, kind: "log", timestamp: entry.timestamp, timestampMs: msOf(entry.timestamp, now), stream: entry.stream, message: entry.message };
}

export function systemItem(message: string, now: number = Date.now()): LogItem {
  return { id: `system-${now}`, kind: "system", timestamp: new Date(now).toISOString(), timestampMs: now, stream: "system", message };
}

const RFC3339 = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)$/;

/** The nanoseconds past the millisecond of a line's time ("…:05.123456789Z" gives 456789). */
function subMillisecond(timestamp: string): number {
  const fraction = /:\d\d\.(\d+)/.exec(timestamp)?.[1] ?? "";
  return Number(fraction.slice(3, 9).padEnd(6, "0"));
}

const LOG = 0;
const SYSTEM = 1;
// The streams a line names, kept as one text each rather than a copy per line.
const known = (stream: string) => (stream === "stdout" ? "stdout" : stream === "stderr" ? "stderr" : stream === "system" ? "system" : stream);

export class LogBuffer {
  private ids: string[];
  private timestamps: string[];
  private streams: string[];
  private messages: string[];
  private kinds: Uint8Array;
  // When a line arrived: its time when its own does not read (parsed only when asked for).
  private arrived: Float64Array;
  private firstSeq = 0;
  private nextSeq = 0;
  // Raised when the numbering starts again (clear, prepend): views of the lines start over.
  private epochValue = 0;

  constructor(readonly capacity: number = LOG_BUFFER_SIZE) {
    this.ids = new Array<string>(capacity).fill("");
    this.timestamps = new Array<string>(capacity).fill("");
    this.streams = new Array<string>(capacity).fill("");
    this.messages = new Array<string>(capacity).fill("");
    this.kinds = new Uint8Array(capacity);
    this.arrived = new Float64Array(capacity);
  }

  get size(): number {
    return this.nextSeq - this.firstSeq;
  }
  /** The number of the oldest line held. */
  get first(): number {
    return this.firstSeq;
  }
  /** The number the next line gets. */
  get next(): number {
    return this.nextSeq;
  }
  get epoch(): number {
    return this.epochValue;
  }

  private put(kind: number, id: string, timestamp: string, stream: string, message: string, arrived: number): void {
    const slot = this.nextSeq % this.capacity;
    this.ids[slot] = id;
    this.timestamps[slot] = timestamp;
    this.streams[slot] = known(stream);
    this.messages[slot] = message;
    this.kinds[slot] = kind;
    this.arrived[slot] = arrived;
    this.nextSeq += 1;
    if (this.nextSeq - this.firstSeq > this.capacity) this.firstSeq += 1;
  }

  /** Appends a stream's entries in order, arrived at `now`; the number of oldest lines dropped to make room. */
  pushEntries(entries: readonly LogEntry[], now: number = Date.now()): number {
    const before = this.firstSeq;
    for (const e of entries) this.put(LOG, e.id, e.timestamp, e.stream, e.message, now);
    return this.firstSeq - before;
  }

  /** Appends in order; the number of oldest items dropped to make room. */
  push(items: readonly LogItem[]): number {
    const before = this.firstSeq;
    for (const i of items) this.put(i.kind === "system" ? SYSTEM : LOG, i.id, i.timestamp, i.stream, i.message, i.timestampMs);
    return this.firstSeq - before;
  }

  /** The message of line `seq` (held: first ≤ seq < next). */
  message(seq: number): string {
    return this.messages[seq % this.capacity];
  }

  /** Line `seq` as a record (held: first ≤ seq < next). */
  item(seq: number): LogItem {
    const slot = seq % this.capacity;
    const kind = this.kinds[slot] === SYSTEM ? "system" : "log";
    const timestamp = this.timestamps[slot];
    const timestampMs = kind === "system" ? this.arrived[slot] : msOf(timestamp, this.arrived[slot]);
    return { id: this.ids[slot], kind, timestamp, timestampMs, stream: this.streams[slot], message: this.messages[slot] };
  }

  /** Oldest first. */
  toArray(): LogItem[] {
    const out: LogItem[] = new Array(this.size);
    for (let s = this.firstSeq; s < this.nextSeq; s++) out[s - this.firstSeq] = this.item(s);
    return out;
  }

  clear(): void {
    // The texts go with the lines, so a cleared viewer holds none of them.
    this.ids.fill("");
    this.timestamps.fill("");
    this.streams.fill("");
    this.messages.fill("");
    this.firstSeq = 0;
    this.nextSeq = 0;
    this.epochValue += 1;
  }

  /**
   * The time of the oldest line held, as the engine wrote it (to the nanosecond), or null when
   * empty. The page before it is cut at this instant: a burst of lines shares a millisecond,
   * and a time rounded to one would skip the lines of that millisecond written before it.
   */
  oldest(): string | null {
    let min: LogItem | null = null;
    for (let s = this.firstSeq; s < this.nextSeq; s++) {
      const item = this.item(s);
      if (min === null || item.timestampMs < min.timestampMs || (item.timestampMs === min.timestampMs && subMillisecond(item.timestamp) < subMillisecond(min.timestamp))) min = item;
    }
    if (!min) return null;
    return min.kind === "log" && RFC3339.test(min.timestamp) ? min.timestamp : new Date(min.timestampMs).toISOString();
  }

  /** A history page in front: its items sorted by time, then what is held; the newest `capacity` stay. */
  prepend(page: LogItem[]): void {
    const sorted = [...page].sort((a, b) => a.timestampMs - b.timestampMs);
    const all = [...sorted, ...this.toArray()].slice(-this.capacity);
    this.clear();
    this.push(all);
  }
}
