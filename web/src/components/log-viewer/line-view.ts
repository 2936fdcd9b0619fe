// The lines the viewer shows, newest first: every line held, or those the filter keeps. The
// filter's matches are kept as the lines' numbers and brought up to date as lines come, so a
// batch costs the test of its own lines, never a pass over everything held; only a new filter
// (or a buffer that starts its numbering again) tests every held line once.
import type { LogBuffer } from "./log-buffer";
import { matches, type CompiledFilter } from "./log-filter";

export class LineView {
  private filter: CompiledFilter = { kind: "none" };
  private epoch = -1;
  // The numbers of the matching lines, oldest first, from `head` on (those before it have left the buffer).
  private kept: number[] = [];
  private head = 0;
  // Every line numbered below this has been tested.
  private tested = 0;

  constructor(private readonly buffer: LogBuffer) {}

  private get filtering(): boolean {
    return this.filter.kind === "regex" || this.filter.kind === "keyword";
  }

  /** Brings the view to the buffer's lines under `filter`; cheap when nothing changed. */
  sync(filter: CompiledFilter): void {
    const b = this.buffer;
    if (filter !== this.filter || b.epoch !== this.epoch) {
      this.filter = filter;
      this.epoch = b.epoch;
      this.kept = [];
      this.head = 0;
      this.tested = b.first;
    }
    if (!this.filtering) return;
    while (this.head < this.kept.length && this.kept[this.head] < b.first) this.head += 1;
    // The numbers of lines gone are dropped in one step once they are half of what is kept.
    if (this.head > 1024 && this.head * 2 > this.kept.length) {
      this.kept = this.kept.slice(this.head);
      this.head = 0;
    }
    for (let s = Math.max(this.tested, b.first); s < b.next; s++) if (matches(this.filter, b.message(s))) this.kept.push(s);
    this.tested = b.next;
  }

  /** How many lines are shown. */
  get length(): number {
    return this.filtering ? this.kept.length - this.head : this.buffer.size;
  }

  /** The number of the shown line at `index` (0 the newest). */
  seqAt(index: number): number {
    return this.filtering ? this.kept[this.kept.length - 1 - index] : this.buffer.next - 1 - index;
  }

  /** How many shown lines are newer than line `seq`. */
  newerThan(seq: number): number {
    if (!this.filtering) return Math.max(0, Math.min(this.length, this.buffer.next - 1 - seq));
    let lo = this.head;
    let hi = this.kept.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.kept[mid] <= seq) lo = mid + 1;
      else hi = mid;
    }
    return this.kept.length - lo;
  }

  /** The shown lines' numbers, oldest first. */
  seqs(): number[] {
    const out: number[] = new Array(this.length);
    for (let i = 0; i < out.length; i++) out[i] = this.seqAt(out.length - 1 - i);
    return out;
  }
}
