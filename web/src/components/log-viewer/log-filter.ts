// The viewer's line filter: a keyword (case-free unless asked) or a regular expression, on
// messages only, and the parts of a message it highlights.
export interface LogFilter {
  keyword: string;
  caseSensitive: boolean;
  useRegex: boolean;
}

export type CompiledFilter =
  | { kind: "none" }
  | { kind: "invalid"; error: string }
  | { kind: "regex"; test: RegExp; global: RegExp }
  | { kind: "keyword"; needle: string; caseSensitive: boolean };

export function compileFilter(f: LogFilter): CompiledFilter {
  if (!f.keyword) return { kind: "none" };
  if (f.useRegex) {
    try {
      const flags = f.caseSensitive ? "" : "i";
      return { kind: "regex", test: new RegExp(f.keyword, flags), global: new RegExp(f.keyword, `${flags}g`) };
    } catch (error) {
      return { kind: "invalid", error: error instanceof Error ? error.message : String(error) };
    }
  }
  return { kind: "keyword", needle: f.caseSensitive ? f.keyword : f.keyword.toLowerCase(), caseSensitive: f.caseSensitive };
}

/** Whether a message passes; an invalid expression filters nothing. */
export function matches(filter: CompiledFilter, message: string): boolean {
  switch (filter.kind) {
    case "none":
    case "invalid":
      return true;
    case "regex":
      return filter.test.test(message);
    case "keyword":
      return (filter.caseSensitive ? message : message.toLowerCase()).includes(filter.needle);
  }
}

/** The message cut into plain and highlighted parts, in order. */
export function highlightParts(filter: CompiledFilter, message: string): { text: string; hit: boolean }[] {
  const ranges: [number, number][] = [];
  if (filter.kind === "regex") {
    filter.global.lastIndex = 0;
    for (const m of message.matchAll(filter.global)) {
      if (m[0].length === 0) continue;
      ranges.push([m.index, m.index + m[0].length]);
    }
  } else if (filter.kind === "keyword" && filter.needle) {
    const hay = filter.caseSensitive ? message : message.toLowerCase();
    for (let at = hay.indexOf(filter.needle); at >= 0; at = hay.indexOf(filter.needle, at + filter.needle.length)) {
      ranges.push([at, at + filter.needle.length]);
    }
  }
  if (ranges.length === 0) return [{ text: message, hit: false }];
  const out: { text: string; hit: boolean }[] = [];
  let pos = 0;
  for (const [a, b] of ranges) {
    if (a > pos) out.push({ text: message.slice(pos, a), hit: false });
    out.push({ text: message.slice(a, b), hit: true });
    pos = b;
  }
  if (pos < message.length) out.push({ text: message.slice(pos), hit: false });
  return out;
}

/** The lines value of the options menu: [tail, notice]. */
export function tailOf(text: string): [string, "invalid" | "max" | null] {
  const n = Number(text.trim());
  if (!text.trim() || !Number.isFinite(n) || n < 1) return ["200", "invalid"];
  if (n > 10000) return ["10000", "max"];
  return [String(Math.floor(n)), null];
}
