// The events page's hold on the monitor: it starts one when none runs (and then stops
// it again on leaving), reloads the history when the filter changes, and pages the
// history in from the newest stored event.
import { useEffect, useRef } from "react";
import { useAppStore } from "../../stores/app";

const store = () => useAppStore.getState();

async function start(): Promise<boolean> {
  try {
    await store().startEventMonitor();
    return true;
  } catch (error) {
    console.error("Failed to start event monitor:", error);
    return false;
  }
}

export function useEventMonitor(): void {
  const filterKey = JSON.stringify(useAppStore.use.filter());
  const startedHere = useRef(false);
  const seenFilter = useRef(filterKey);

  useEffect(() => {
    let left = false;
    void (async () => {
      if (!store().eventChannel) {
        const started = await start();
        // Left while it started: what this page started ends with it.
        if (left) {
          if (started) void store().stopEventMonitor();
          return;
        }
        startedHere.current = started;
      }
      if (!left) await store().loadHistoricalEvents({ offset: 0 });
    })();
    return () => {
      left = true;
      if (startedHere.current) void store().stopEventMonitor();
      startedHere.current = false;
    };
  }, []);

  useEffect(() => {
    if (seenFilter.current === filterKey) return;
    seenFilter.current = filterKey;
    void (async () => {
      // A restart hands the core's pending events to storage (the monitor flushes when it
      // stops) and replays from the newest stored one, so the reloaded list misses nothing.
      const running = !!store().eventChannel;
      if (running) await store().stopEventMonitor();
      store().resetHistory();
      store().clearEvents();
      const started = await start();
      // Whoever started the monitor before keeps it; a monitor this page brings up is its own.
      if (!running && started) startedHere.current = true;
      await store().loadHistoricalEvents({ offset: 0 });
    })();
  }, [filterKey]);
}
