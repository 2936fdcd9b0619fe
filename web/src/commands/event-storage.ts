import { invoke } from "./call";
import type { EngineEvent } from "./events";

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

export interface EventPage {
  events: EngineEvent[];
  totalCount: number;
  hasMore: boolean;
}

export type EventExportFormat = "json" | "csv";

export const eventStorageCommands = {
  getEventStorageStats: () => invoke<EventStorageStats>("get_event_storage_stats"),
  clearEventStorage: () => invoke<void>("clear_event_storage"),
  loadHistoricalEvents: (options: LoadEventsOptions) => invoke<EventPage>("load_historical_events", { options }),
  exportEvents: (path: string, format: EventExportFormat, options: LoadEventsOptions) => invoke<void>("export_events", { path, format, options }),
};
