import { invoke } from "./call";

export interface LoadEventsOptions {
  limit?: number;
  offset?: number;
  since?: number;
  until?: number;
  eventType?: string;
  action?: string;
}

export interface EventStorageStats {
  fileSize: number;
  eventCount: number;
  filePath: string;
}

export const eventStorageCommands = {
  getEventStorageStats: () => invoke<EventStorageStats>("get_event_storage_stats"),
  clearEventStorage: () => invoke<void>("clear_event_storage"),
  loadHistoricalEvents: (options: LoadEventsOptions) => invoke<{ events: unknown[]; totalCount: number; hasMore: boolean }>("load_historical_events", { options }),
  exportEvents: (path: string, format: "json" | "csv", options: LoadEventsOptions) => invoke<unknown>("export_events", { path, format, options }),
};
