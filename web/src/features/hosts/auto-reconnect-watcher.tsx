// The recovery of a stored host whose engine connection broke: the events monitor reports
// "error", the host is reconnected up to three times, and the failed-connection dialog
// offers the whole recovery again when all three fail.
import { useEffect, useRef } from "react";
import { useAppStore } from "../../stores/app";
import { useSettingsStore } from "../../stores/settings-store";
import { refetchDockerState } from "../../stores/start-up";
import { reconnectHost } from "../../stores/start-up/host-connection";

export const LOST_AFTER_RETRIES = "Connection lost after 3 reconnect attempts";

export async function recoverActiveHost(): Promise<void> {
  const id = useSettingsStore.getState().lastSelectedHostId;
  const host = useAppStore.getState().hosts.find((h) => h.id === id);
  if (!host) return;
  await useAppStore
    .getState()
    .stopEventMonitor()
    .catch((error) => console.error(error));
  if (await reconnectHost(host)) {
    useAppStore
      .getState()
      .startEventMonitor()
      .catch((error) => console.error(error));
    await refetchDockerState().catch((error) => console.error(error));
    return;
  }
  useAppStore.getState().openConnectionFailedDialog({ isLocalhost: false, message: LOST_AFTER_RETRIES });
  useAppStore.getState().setTriggerReconnect(() => void recoverActiveHost());
}

export function AutoReconnectWatcher() {
  const status = useAppStore.use.connectionStatus();
  const busy = useRef(false);
  useEffect(() => {
    if (status.status !== "error" || busy.current) return;
    const id = useSettingsStore.getState().lastSelectedHostId;
    if (!useAppStore.getState().hosts.some((h) => h.id === id)) return;
    busy.current = true;
    void recoverActiveHost().finally(() => {
      busy.current = false;
    });
  }, [status]);
  return null;
}
