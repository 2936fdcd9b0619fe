// Keeps the tray menu's summary in step with the stores.
import { trayCommands, type TrayMenuData } from "../../commands/tray";
import { formatShortMemory } from "../../lib/format";
import { LOCALHOST_ID, useAppStore, type AppState } from "../app";
import { useSettingsStore } from "../settings-store";

export function buildTraySummary(app: AppState, settings = useSettingsStore.getState()): TrayMenuData {
  const hosts = [{ id: LOCALHOST_ID, name: "Localhost" }, ...app.hosts.map((h) => ({ id: h.id, name: h.label }))];
  const activeHostId = settings.lastSelectedHostId ?? LOCALHOST_ID;
  const stats = app.resourceStats;
  return {
    containers: app.containers
      .filter((c) => c.State === "running")
      .map((c) => ({ id: c.Id ?? "", name: c.Names?.[0] || c.Id?.slice(0, 12) || "unknown" })),
    runningCount: app.containerStats.running,
    totalCount: app.containerStats.total,
    cpuUsage: stats ? `${Math.round(stats.total_cpu_percent)}%` : "N/A",
    memoryUsage: stats ? formatShortMemory(stats.total_memory_usage) : "N/A",
    hosts,
    activeHostId,
    activeHostName: hosts.find((h) => h.id === activeHostId)?.name ?? "Localhost",
    language: settings.language || "en",
    connected: app.dockerInfo !== null,
    trayStyle: settings.trayStyle || "icon",
  };
}

export function sendTraySummary(): void {
  trayCommands.updateTrayMenu(buildTraySummary(useAppStore.getState())).catch(() => {});
}

const WATCHED = ["containers", "containerStats", "resourceStats", "hosts", "dockerInfo"] as const;
let subscribed = false;
let lastPair = { language: "", trayStyle: "" };

/** One summary now; the subscriptions once per page. */
export function startTraySync(): void {
  sendTraySummary();
  if (subscribed) return;
  subscribed = true;
  useAppStore.subscribe((state, before) => {
    if (WATCHED.some((key) => state[key] !== before[key])) sendTraySummary();
  });
  useSettingsStore.subscribe((state) => {
    if (state.language !== lastPair.language || state.trayStyle !== lastPair.trayStyle) {
      lastPair = { language: state.language, trayStyle: state.trayStyle };
      sendTraySummary();
    }
  });
}
