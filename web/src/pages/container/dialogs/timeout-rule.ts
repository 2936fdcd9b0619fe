// What the stop and restart dialog sends as `timeout`: a forced stop kills at once (0),
// an empty field leaves the container's own stop timeout, else the whole seconds typed.
export type TimeoutChoice = { valid: true; timeout?: number } | { valid: false };

export function timeoutChoice(field: string, force: boolean): TimeoutChoice {
  if (force) return { valid: true, timeout: 0 };
  const text = field.trim();
  if (!text) return { valid: true };
  if (!/^\d+$/.test(text)) return { valid: false };
  const seconds = Number(text);
  return Number.isSafeInteger(seconds) ? { valid: true, timeout: seconds } : { valid: false };
}
