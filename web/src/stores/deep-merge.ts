// Rehydration of stored settings: the defaults (target) merged with what was stored (source).

const SKIPPED = new Set(["__proto__", "constructor", "prototype"]);

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === "object" && !Array.isArray(v);

/** A copy of plain data; functions are kept by reference. */
function copy(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(copy);
  if (isRecord(value)) {
    const out: Record<string, unknown> = {};
    for (const [key, v] of Object.entries(value)) if (!SKIPPED.has(key)) out[key] = copy(v);
    return out;
  }
  return value;
}

export function deepMerge(target: unknown, source: unknown): unknown {
  if (source === undefined) return copy(target);
  if (source === null || typeof source !== "object") return source;
  if (Array.isArray(source)) return Array.isArray(target) ? [...target.map(copy), ...source.map(copy)] : copy(source);
  if (!isRecord(target)) return copy(source);
  // Own fields only: `in` would also see Object.prototype and lose a stored "toString".
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(target)) {
    if (SKIPPED.has(key)) continue;
    out[key] = Object.hasOwn(source, key) ? deepMerge(value, (source as Record<string, unknown>)[key]) : copy(value);
  }
  for (const [key, value] of Object.entries(source)) {
    if (SKIPPED.has(key) || Object.hasOwn(target, key)) continue;
    out[key] = copy(value);
  }
  return out;
}
