import { Channel } from "../bridge";
import { afterEvent, batch, guarded, invoke } from "./call";
import type { RegistryCredentialParams } from "./image";

import type * as core from "./generated/types";

export type ListContainerOptions = core.ListContainersOptions;
export interface TimeoutOptions {
  timeout?: number;
}
export type RemoveContainerOptions = core.RemoveContainerOptions;
export type CommitContainerOptions = core.CommitContainerParams;
export type VolumeConflictStrategy = core.VolumeConflictStrategy;
export type PortMapping = core.PortMapping;
export type RestoreContainerOptions = core.RestoreContainerOptions;
export type BackupManifest = core.BackupManifest;
/** What preview_backup reports about an archive before a restore. */
export type RestorePreview = core.RestorePreview;
export interface UpgradeRequest {
  newImage?: string;
  enableBackup: boolean;
  credentials?: RegistryCredentialParams;
}
export type UpgradeResult = core.UpgradeResult;

/** One row of a container's process list. */
export type ProcessInfo = core.ProcessInfo;

export type ContainerPort = core.Port;
export type ContainerNetwork = core.EndpointSettings;
/** A mount as the engine reports it on a container (list and inspect records). */
export type ContainerMount = core.MountPoint;

/** The engine's container list record; the engine always sends its Id. */
export type ContainerSummary = core.ContainerSummary & { Id: string };

const action = (name: string, source: string | undefined, send: () => Promise<unknown>) =>
  afterEvent("container_action", name, source, send);

export const containerCommands = {
  setCurrentContainerId: (id: string) => guarded(invoke("set_current_container_id", { id })),
  listContainer: (options: ListContainerOptions) => invoke("list_container", { options }) as Promise<ContainerSummary[]>,
  renameContainer: (name: string, newName: string) => invoke("rename_container", { name, newName }),
  startContainer: (name: string, source?: string) => action("start", source, () => invoke("start_container", { name })),
  stopContainer: (name: string, options?: TimeoutOptions, source?: string) =>
    action("stop", source, () => invoke("stop_container", { name, ...options })),
  restartContainer: (name: string, options?: TimeoutOptions, source?: string) =>
    action("restart", source, () => invoke("restart_container", { name, ...options })),
  removeContainer: (name: string, options?: RemoveContainerOptions, source?: string) =>
    action("remove", source, () => invoke("remove_container", { name, options })),
  pauseContainer: (name: string, source?: string) => action("pause", source, () => invoke("pause_container", { name })),
  unpauseContainer: (name: string, source?: string) => action("unpause", source, () => invoke("unpause_container", { name })),
  commitContainer: (name: string, options: CommitContainerOptions, source?: string) =>
    action("commit", source, () => invoke("commit_container", { name, options })),
  createContainer: (params: { name: string; platform?: string }, config: Record<string, unknown>) =>
    invoke("create_container", { params, config }),
  containerTop: (id: string) => invoke("container_top", { containerId: id }),
  // The creation dialog reads the record loosely when it clones a container.
  inspectContainerConfig: (name: string) =>
    invoke("inspect_container_config", { name }) as Promise<core.ContainerInspectResponse & Record<string, unknown>>,
  batchPauseContainers: (names: string[]) => batch(names, (n) => containerCommands.pauseContainer(n)),
  batchUnpauseContainers: (names: string[]) => batch(names, (n) => containerCommands.unpauseContainer(n)),
  batchStopContainers: (names: string[], options?: TimeoutOptions) => batch(names, (n) => containerCommands.stopContainer(n, options)),
  batchRestartContainers: (names: string[], options?: TimeoutOptions) => batch(names, (n) => containerCommands.restartContainer(n, options)),
  batchRemoveContainers: (names: string[], options?: RemoveContainerOptions) =>
    batch(names, (n) => containerCommands.removeContainer(n, options)),
  backupContainer: <T,>(containerId: string, savePath: string, options: { pause: boolean }, channel: Channel<T>) =>
    action("backup", undefined, () => invoke("backup_container", { containerId, savePath, options, channel })),
  previewBackup: (savePath: string) => invoke("preview_backup", { savePath }),
  restoreContainer: <T,>(backupPath: string, options: RestoreContainerOptions, channel: Channel<T>) =>
    action("restore", undefined, () => invoke("restore_container", { backupPath, options, channel })) as Promise<string>,
  cancelBackup: (taskId: string) => guarded(invoke("cancel_backup", { taskId })),
  upgradeContainer: (containerId: string, request: UpgradeRequest, onProgress?: (message: unknown) => void) =>
    invoke("upgrade_container", {
      containerId,
      newImage: request.newImage,
      enableBackup: request.enableBackup,
      credentials: request.credentials,
      channel: new Channel((m) => onProgress?.(m)),
    }),
  cancelUpgradeContainer: (containerId: string) => invoke("cancel_upgrade_container", { containerId }),
};
