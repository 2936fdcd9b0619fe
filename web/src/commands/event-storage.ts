import { invoke } from "./call";
import type { EngineEvent } from "./events";
import type * as core from "./generated/types";

export type LoadEventsOptions = core.LoadEventsOptions;

export type EventStorageStats = core.EventStorageStats;

export interface EventPage {
  events: EngineEvent[];
  totalCount: number;
  hasMore: boolean;
}

export type EventExportFormat = "json" | "csv";

export const eventStorageCommands = {
  getEventStorageStats: () => invoke("get_event_storage_stats"),
  clearEventStorage: () => invoke("clear_event_storage"),
  loadHistoricalEvents: (options: LoadEventsOptions): Promise<EventPage> => invoke("load_historical_events", { options }),
  exportEvents: (path: string, format: EventExportFormat, options: LoadEventsOptions) => invoke("export_events", { path, format, options }),
};
