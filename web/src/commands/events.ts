import type { Channel } from "../bridge";
import { guarded, invoke } from "./call";
import type * as core from "./generated/types";

export type EventFilterOptions = core.EventFilterOptions;

/** One engine event as the core forwards and stores it; every field may be missing. */
export interface EngineEvent {
  Type?: string;
  Action?: string;
  Actor?: { ID?: string; Attributes?: Record<string, string> };
  scope?: string;
  time?: number;
  timeNano?: number;
}

export type ConnectionStatus =
  | { status: "disconnected" | "connecting" | "connected" | "reconnecting" }
  | { status: "error"; message: string };

/** What the monitor sends on its channel. */
export type EventStreamMessage =
  | { type: "status"; data: ConnectionStatus }
  | { type: "batch"; data: EngineEvent[] }
  | { type: "event"; data: EngineEvent };

export const eventCommands = {
  monitorEventsFiltered: (channel: Channel<EventStreamMessage>, filter: EventFilterOptions) =>
    invoke("monitor_events_filtered", { channel, filter }),
  monitorEvents: (channel: Channel<EventStreamMessage>) => invoke("monitor_events_filtered", { channel }),
  stopEvents: () => guarded(invoke("stop_events"), "stopEvents error:"),
};
