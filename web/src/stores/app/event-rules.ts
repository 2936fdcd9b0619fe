// What one engine event means to the page: its identity, the lists it makes stale and
// the desktop notification it calls for.
import type { EngineEvent } from "../../commands/events";

export type RefreshKind = "container" | "image" | "volume" | "network";

/** Per kind of object, the actions after which its list is fetched again (lower case, exact). */
export const REFRESH_RULES: Record<RefreshKind, ReadonlySet<string>> = {
  container: new Set(["create", "destroy", "die", "health_status", "start", "stop", "restart", "pause", "unpause", "rename", "update"]),
  image: new Set(["pull", "delete", "import", "load", "tag", "untag"]),
  volume: new Set(["create", "destroy"]),
  network: new Set(["create", "destroy", "connect", "disconnect"]),
};

const OVERVIEW_ACTIONS = new Set(["start", "stop", "die", "destroy", "create"]);

/** Two events with the same key are the same event (history merged behind live events). */
export function eventKey(event: EngineEvent): string {
  // The object is part of it: a nanosecond time read as a JS number keeps only about
  // 256 ns, so two objects' events of one action could otherwise share a key and one be lost.
  return `${event.time ?? 0}-${event.timeNano ?? 0}-${event.Type ?? ""}-${event.Action ?? ""}-${event.Actor?.ID ?? ""}`;
}

/** Whole seconds of an event: `time`, else `timeNano` cut to seconds, else 0. */
export function eventTimeSecs(event: EngineEvent): number {
  if (typeof event.time === "number") return event.time;
  if (typeof event.timeNano === "number") return Math.trunc(event.timeNano / 1e9);
  return 0;
}

/** The list this event makes stale, if any. */
export function refreshKindOf(event: EngineEvent): RefreshKind | null {
  const type = event.Type?.toLowerCase();
  const action = event.Action?.toLowerCase();
  if (!type || !action || !(type in REFRESH_RULES)) return null;
  return REFRESH_RULES[type as RefreshKind].has(action) ? (type as RefreshKind) : null;
}

/** Whether the dashboard's counts change with this event. */
export function changesOverview(event: EngineEvent): boolean {
  return event.Type?.toLowerCase() === "container" && OVERVIEW_ACTIONS.has(event.Action?.toLowerCase() ?? "");
}

export interface NotificationSettings {
  notificationsEnabled: boolean;
  notifyOnUnhealthy: boolean;
  notifyOnContainerExit: boolean;
}

export type NotificationKind = "unhealthy" | "die" | "oom-kill";

/** A notification to raise: the texts are translation keys with their English fallbacks. */
export interface EventNotification {
  containerId: string;
  kind: NotificationKind;
  titleKey: string;
  title: string;
  bodyKey: string;
  body: string;
  values: Record<string, string>;
}

const TEXTS = {
  unhealthy: ["settings.notification.unhealthyTitle", "Container Unhealthy", "settings.notification.unhealthyBody", "{{name}} health check failed"],
  die: ["settings.notification.dieTitle", "Container Stopped", "settings.notification.dieBody", "{{name}} exited with code {{code}}"],
  oom: ["settings.notification.oomTitle", "Container OOM Killed", "settings.notification.oomBody", "{{name}} was killed due to out of memory"],
} as const;

/**
 * The notification a container event calls for, or null. A "die" with exit code 137 and an
 * "oom" share the kind "oom-kill", so one out-of-memory kill reported both ways notifies once.
 */
export function notificationFor(event: EngineEvent, settings: NotificationSettings): EventNotification | null {
  if (!settings.notificationsEnabled || event.Type?.toLowerCase() !== "container") return null;
  const action = event.Action?.toLowerCase() ?? "";
  const id = event.Actor?.ID ?? "";
  const name = event.Actor?.Attributes?.name || id.slice(0, 12) || "unknown";
  const make = (kind: NotificationKind, texts: readonly [string, string, string, string], values: Record<string, string>): EventNotification => ({
    containerId: id,
    kind,
    titleKey: texts[0],
    title: texts[1],
    bodyKey: texts[2],
    body: texts[3],
    values,
  });
  if (settings.notifyOnUnhealthy && action === "health_status: unhealthy") return make("unhealthy", TEXTS.unhealthy, { name });
  if (settings.notifyOnContainerExit && action === "die") {
    const code = event.Actor?.Attributes?.exitCode ?? "?";
    if (code === "0") return null;
    return make(code === "137" ? "oom-kill" : "die", TEXTS.die, { name, code });
  }
  if (settings.notifyOnContainerExit && action === "oom") return make("oom-kill", TEXTS.oom, { name });
  return null;
}
