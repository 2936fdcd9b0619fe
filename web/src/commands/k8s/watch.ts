// The live list feed's two commands: a list-then-watch sent on a channel, and its stop.
import type { Channel } from "../../bridge";
import { invoke } from "../call";
import type * as core from "../generated/types";

export type WatchTarget = core.WatchTarget;

export type WatchMessage =
  | { type: "listed"; data: { items: unknown[]; resourceVersion: string; relisted: boolean } }
  | { type: "event"; data: { type: "ADDED" | "MODIFIED" | "DELETED" | "BOOKMARK"; object: unknown } }
  | { type: "error"; data: string };

export const k8sWatchCommands = {
  watchObjects: (clusterId: string, watchId: string, target: WatchTarget, channel: Channel<WatchMessage>) =>
    invoke("k8s_watch_objects", { clusterId, watchId, target, channel }),
  stopWatchObjects: (watchId: string) => invoke("k8s_stop_watch_objects", { watchId }),
};
