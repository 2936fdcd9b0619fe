// Desktop notifications for container events: at most one per container and kind
// every 30 seconds, and the user is asked for permission at most once per page.
import * as notification from "../../api/notification";
import { i18n } from "../../bridge";
import type { EventNotification } from "./event-rules";

export const NOTIFY_WINDOW_MS = 30_000;
const PRUNE_ABOVE = 100;

/** The web view's own answer, when it has one: "granted", "denied" or "default" (undecided). */
function pagePermission(): string {
  return typeof Notification === "undefined" ? "default" : Notification.permission;
}

async function allowed(askUser: () => boolean): Promise<boolean> {
  const decided = pagePermission();
  let granted = decided === "default" ? await notification.isPermissionGranted().catch(() => false) : decided === "granted";
  if (!granted && askUser()) granted = (await notification.requestPermission().catch(() => "denied")) === "granted";
  return granted;
}

export function createEventNotifier(now: () => number = Date.now) {
  const lastNotified = new Map<string, number>();
  let permissionAsked = false;
  const askOnce = () => {
    if (permissionAsked) return false;
    permissionAsked = true;
    return true;
  };

  return {
    /** Shows the notification unless the same container had one of its kind within the window. */
    async notify(n: EventNotification): Promise<void> {
      const key = `${n.containerId}:${n.kind}`;
      const at = now();
      const last = lastNotified.get(key);
      if (last !== undefined && at - last < NOTIFY_WINDOW_MS) return;
      lastNotified.set(key, at);
      if (lastNotified.size > PRUNE_ABOVE) {
        for (const [k, t] of lastNotified) if (at - t >= NOTIFY_WINDOW_MS) lastNotified.delete(k);
      }
      if (!(await allowed(askOnce))) return;
      const title = i18n.t(n.titleKey, { ...n.values, defaultValue: n.title });
      const body = i18n.t(n.bodyKey, { ...n.values, defaultValue: n.body });
      await notification.notify(title, body).catch((error) => console.error("Failed to show notification", error));
    },
  };
}
