// While the main window is hidden or minimised nothing polls the engine's statistics.
import { useAppStore } from "../app";

let installed = false;

export function installVisibilityRule(): void {
  if (installed) return;
  installed = true;
  document.addEventListener("visibilitychange", () => {
    const store = useAppStore.getState();
    if (document.hidden) {
      store.stopResourceStatsPolling();
      store.stopStorageStatsPolling();
    } else {
      store.startResourceStatsPolling();
      if (store.eventChannel) store.startStorageStatsPolling();
    }
  });
}
