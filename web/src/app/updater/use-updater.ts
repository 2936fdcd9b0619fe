// The silent self-update: look once per start, download without asking, and only then offer
// a restart. Every failure stays in the page console: an update is never worth an error dialog.
import { useCallback } from "react";
import { relaunch } from "../../api/process";
import { check } from "../../api/updater";
import { useAppStore } from "../../stores/app";

export async function checkAndDownloadUpdate(): Promise<void> {
  const app = useAppStore.getState();
  try {
    const update = await check();
    if (!update) return;
    const { version, date, body } = update.metadata;
    console.log(`found update ${version} from ${date} with notes ${body}`);
    app.updateUpdaterState({ update, version, stage: "downloading" });
    // The download reports progress, but nothing is shown until it is done.
    await update.download();
    app.updateUpdaterState({ stage: "completed" });
    app.setIsShowUpdateNotification(true);
  } catch (error) {
    console.error("Silent update check/download failed:", error);
  }
}

export async function restartApp(): Promise<void> {
  try {
    const update = useAppStore.getState().updaterState?.update;
    if (update) await update.install();
    await relaunch();
  } catch (error) {
    console.error("Failed to install update and relaunch:", error);
  }
}

export function useUpdater() {
  const setIsShowUpdateNotification = useAppStore.use.setIsShowUpdateNotification();
  const closeUpdaterDialog = useCallback(() => setIsShowUpdateNotification(false), [setIsShowUpdateNotification]);
  return { checkAndDownloadUpdate, restartApp, closeUpdaterDialog };
}
