// The shapes every wrapper method follows; one place for the guards and the event rule.
import { analyticsTracker } from "../analytics/tracker";

export { invoke, invokePending } from "./invoke";

/** Records the usage event and waits for the recording before sending (it never fails). */
export async function afterEvent<T>(category: string, action: string, source: string | undefined, send: () => Promise<T>): Promise<T> {
  await analyticsTracker.trackAction(category, action, source);
  return send();
}

/** Starts recording the usage event and sends at once. */
export function alongsideEvent<T>(category: string, action: string, source: string | undefined, send: () => Promise<T>): Promise<T> {
  void analyticsTracker.trackAction(category, action, source);
  return send();
}

/** A command whose failure is only written to the page console; resolves with nothing then. */
export async function guarded<T>(send: Promise<T>, prefix?: string): Promise<T | undefined> {
  try {
    return await send;
  } catch (error) {
    if (prefix) console.error(prefix, error);
    else console.error(error);
    return undefined;
  }
}

/** A command whose failure is written to the page console and passed on unchanged. */
export async function logged<T>(send: Promise<T>): Promise<T> {
  try {
    return await send;
  } catch (error) {
    console.error(error);
    throw error;
  }
}

/** Calls one method per name at once; one settled outcome per name, in order. */
export function batch<T>(names: string[], run: (name: string) => Promise<T>): Promise<PromiseSettledResult<T>[]> {
  return Promise.allSettled(names.map((name) => run(name)));
}
