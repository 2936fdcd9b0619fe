// The time, read again every minute: what ages are redrawn by. One clock for the whole page, so
// every age cell drawn (each subscribes on its own) turns over in the same tick, and none runs
// while nothing shows an age.
import { useSyncExternalStore } from "react";

export const MINUTE_MS = 60_000;

let now = Date.now();
const listeners = new Set<() => void>();
let timer: ReturnType<typeof setInterval> | undefined;

function subscribe(listener: () => void): () => void {
  if (!listeners.size) {
    now = Date.now();
    timer = setInterval(() => {
      now = Date.now();
      for (const l of [...listeners]) l();
    }, MINUTE_MS);
  }
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
    if (!listeners.size) clearInterval(timer);
  };
}

const read = () => now;

export function useMinuteClock(): number {
  return useSyncExternalStore(subscribe, read, read);
}
