import { Channel } from "../bridge";
import { afterEvent, batch, guarded, invoke, invokePending } from "./call";
import type { RegistryCredentialParams } from "./image";

import type * as core from "./generated/types";

export type ListContainerOptions = core.ListContainersOptions;
export interface TimeoutOptions {
  timeout?: number;
}
export type RemoveContainerOptions = core.RemoveContainerOptions;
export type CommitContainerOptions = core.CommitContainerParams;
export type VolumeConflictStrategy = "Overwrite" | "Skip" | "Rename";
export interface PortMapping {
  host_port: number;
  container_port: number;
}
export interface RestoreContainerOptions {
  container_name?: string;
  volume_strategy: VolumeConflictStrategy;
  port_bindings?: PortMapping[];
}
export interface BackupVolumeInfo {
  name: string;
  status: string;
  size_bytes: number;
}
export interface BackupManifest {
  version: number;
  tarnowick_version: string;
  created_at: string;
  container_name: string;
  container_id: string;
  image: string;
  paused_during_backup: boolean;
  volumes: BackupVolumeInfo[];
}
/** What preview_backup reports about an archive before a restore. */
export interface RestorePreview {
  manifest: BackupManifest;
  bind_mounts: string[];
  network_warnings: { name: string; mismatched_fields: string[] }[];
  container_name_conflict: boolean;
  suggested_name?: string;
  volume_conflicts: string[];
  port_bindings?: PortMapping[];
  port_conflicts: number[];
  /** Saved host settings that reach into the host; the restore applies them. */
  host_access_settings?: string[];
}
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
    action("backup", undefined, () => invokePending<unknown>("backup_container", { containerId, savePath, options, channel })),
  previewBackup: (savePath: string) => invokePending<RestorePreview>("preview_backup", { savePath }),
  restoreContainer: <T,>(backupPath: string, options: RestoreContainerOptions, channel: Channel<T>) =>
    action("restore", undefined, () => invokePending<string>("restore_container", { backupPath, options, channel })) as Promise<string>,
  cancelBackup: (taskId: string) => guarded(invokePending<void>("cancel_backup", { taskId })),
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
