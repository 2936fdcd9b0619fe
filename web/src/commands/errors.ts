// Reading the rejections of commands: as a rule the core's {type, message}; the
// bridge itself may reject with plain text or a JSON text.

function tryJson(text: string): { ok: true; value: unknown } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false };
  }
}

/** The text to show for a failure. */
export function getErrorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") {
    const parsed = tryJson(error);
    // A JSON text that is itself a text would parse forever; stop at the first level.
    if (!parsed.ok || typeof parsed.value === "string") return parsed.ok ? (parsed.value as string) : error;
    return getErrorMessage(parsed.value);
  }
  if (error !== null && typeof error === "object") {
    const record = error as Record<string, unknown>;
    if ("message" in record) return String(record.message);
    if ("error" in record) return getErrorMessage(record.error);
    try {
      return JSON.stringify(error);
    } catch {
      return String(error);
    }
  }
  return String(error);
}

export interface ParsedAppError {
  message: string;
  type: string;
}

/** The {message, type} pair of a rejection. */
export function parseAppError(error: unknown): ParsedAppError {
  let value = error;
  if (typeof value === "string") {
    const parsed = tryJson(value);
    // Plain text is the message itself.
    if (!parsed.ok) return { message: value || "Unknown error", type: "Error" };
    value = parsed.value;
  }
  if (value !== null && typeof value === "object") {
    const record = value as Record<string, unknown>;
    const message = typeof record.message === "string" && record.message ? record.message : "Unknown error";
    const type = typeof record.type === "string" && record.type ? record.type : "Error";
    return { message, type };
  }
  return { message: "Unknown error", type: "Error" };
}
