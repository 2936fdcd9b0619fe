import type { Channel } from "../bridge";
import { guarded, invoke } from "./call";

export interface EventFilterOptions {
  types?: string[];
  actions?: string[];
  containers?: string[];
  images?: string[];
  since?: number;
  until?: number;
}

export const eventCommands = {
  monitorEventsFiltered: (channel: Channel, filter: EventFilterOptions) => invoke<void>("monitor_events_filtered", { channel, filter }),
  monitorEvents: (channel: Channel) => invoke<void>("monitor_events_filtered", { channel }),
  stopEvents: () => guarded(invoke<void>("stop_events"), "stopEvents error:"),
};
