// The work behind the upgrade and rollback dialogs, apart from what they show: it goes on
// when a dialog closes, since the upgrade itself does.
import { containerCommands, type ContainerSummary, type UpgradeResult } from "../../../commands/container";
import { getErrorMessage } from "../../../commands/errors";
import type { RegistryCredentialParams } from "../../../commands/image";
import { registryService } from "../../../db/registry-access";
import { upgradeBackupService, type UpgradeBackupRow } from "../../../db/upgrade-backup-service";
import { LOCALHOST_ID, useAppStore } from "../../../stores/app";
import { useSettingsStore } from "../../../stores/settings-store";

export type UpgradeStep = "PullingImage" | "BackingUp" | "CreatingContainer" | "StartingContainer" | "Done" | "Error";

export interface UpgradeProgressMessage {
  step: UpgradeStep;
  message: string;
  pull_progress: { progress_detail?: { current?: number | null; total?: number | null } | null } | null;
}

/** The part after the at sign, without "sha256:", cut to 12 characters. */
export function shortDigest(digest: string | undefined): string {
  if (!digest) return "";
  const at = digest.indexOf("@");
  return (at >= 0 ? digest.slice(at + 1) : digest).replace(/^sha256:/, "").slice(0, 12);
}

/** The first name without its leading "/", else the short Id. */
export function displayName(container: ContainerSummary): string {
  const first = container.Names?.[0];
  return first ? first.replace(/^\//, "") : container.Id.slice(0, 12);
}

export const isRunning = (container: ContainerSummary) => container.State === "running";

const currentHost = () => useSettingsStore.getState().lastSelectedHostId ?? LOCALHOST_ID;

async function credentialsFor(image: string): Promise<RegistryCredentialParams | undefined> {
  try {
    return (await registryService().resolveCredentials(image)) ?? undefined;
  } catch {
    return undefined;
  }
}

/**
 * Upgrades the container to the newest image of its reference; a kept backup is recorded in
 * upgrade_backups. Rejects with the command's failure.
 */
export async function runUpgrade(container: ContainerSummary, enableBackup: boolean, onProgress: (m: UpgradeProgressMessage) => void): Promise<UpgradeResult> {
  const credentials = await credentialsFor(container.Image ?? "");
  const result = await containerCommands.upgradeContainer(container.Id, { enableBackup, credentials }, (m) => onProgress(m as UpgradeProgressMessage));
  if (enableBackup && result.backup_container_name) {
    try {
      await upgradeBackupService.insert(currentHost(), result.new_container_id, container.Id, displayName(container), isRunning(container));
    } catch (error) {
      console.error("Failed to save upgrade backup record:", error);
    }
  }
  await useAppStore.getState().fetchContainers();
  return result;
}

export type RollbackOutcome = "restored" | "restoredNotStarted" | "backupGone";

/**
 * Puts the kept backup back in place of the upgraded container. A backup that is gone drops its
 * row; any other failure rejects and keeps the row.
 */
export async function rollbackUpgrade(container: ContainerSummary, row: UpgradeBackupRow): Promise<RollbackOutcome> {
  const app = useAppStore.getState();
  app.setRollingBack(container.Id, true);
  try {
    try {
      await containerCommands.inspectContainerConfig(row.backup_container_id);
    } catch {
      await upgradeBackupService.deleteById(row.id);
      await useAppStore.getState().fetchContainers();
      return "backupGone";
    }
    const name = displayName(container);
    if (isRunning(container)) await containerCommands.stopContainer(name);
    await containerCommands.removeContainer(name, { force: true, v: false });
    await containerCommands.renameContainer(row.backup_container_id, row.original_name);
    let started = true;
    if (row.was_running) {
      try {
        await containerCommands.startContainer(row.original_name);
      } catch (error) {
        console.error("start after rollback failed", getErrorMessage(error));
        started = false;
      }
    }
    await upgradeBackupService.deleteById(row.id);
    await useAppStore.getState().fetchContainers();
    return started ? "restored" : "restoredNotStarted";
  } finally {
    useAppStore.getState().setRollingBack(container.Id, false);
  }
}
