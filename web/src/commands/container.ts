import { Channel } from "../bridge";
import { afterEvent, batch, guarded, invoke } from "./call";
import type { RegistryCredentialParams } from "./image";

export interface ListContainerOptions {
  all: boolean;
}
export interface TimeoutOptions {
  timeout?: number;
}
export interface RemoveContainerOptions {
  force?: boolean;
  v?: boolean;
}
export interface CommitContainerOptions {
  repo?: string;
  tag?: string;
  comment?: string;
  author?: string;
  pause?: boolean;
}
export interface RestoreContainerOptions {
  container_name?: string;
  volume_strategy?: "Overwrite" | "Skip" | "Rename";
  port_bindings?: { host_port: string; container_port: string }[];
}
export interface UpgradeRequest {
  newImage?: string;
  enableBackup: boolean;
  credentials?: RegistryCredentialParams;
}
export interface UpgradeResult {
  new_container_id: string;
  backup_container_name?: string | null;
}

/** One row of a container's process list. */
export interface ProcessInfo {
  pid: string;
  user: string;
  time: string;
  command: string;
}

export interface ContainerPort {
  IP?: string;
  PrivatePort?: number;
  PublicPort?: number;
  Type?: string;
}
export interface ContainerNetwork {
  IPAddress?: string;
  Gateway?: string;
  MacAddress?: string;
  [key: string]: unknown;
}
/** A mount as the engine reports it on a container (list and inspect records). */
export interface ContainerMount {
  Type?: string;
  Name?: string;
  Source?: string;
  Destination?: string;
  Driver?: string;
  Mode?: string;
  RW?: boolean;
  Propagation?: string;
}

/** The engine's container list record, with the fields the pages read. */
export interface ContainerSummary {
  Id: string;
  Names?: string[];
  Image?: string;
  ImageID?: string;
  Command?: string;
  Created?: number;
  Ports?: ContainerPort[];
  State?: string;
  Status?: string;
  Labels?: Record<string, string>;
  NetworkSettings?: { Networks?: Record<string, ContainerNetwork> };
  Mounts?: ContainerMount[];
  [key: string]: unknown;
}

const action = (name: string, source: string | undefined, send: () => Promise<unknown>) =>
  afterEvent("container_action", name, source, send);

export const containerCommands = {
  setCurrentContainerId: (id: string) => guarded(invoke<void>("set_current_container_id", { id })),
  listContainer: (options: ListContainerOptions) => invoke<ContainerSummary[]>("list_container", { options }),
  renameContainer: (name: string, newName: string) => invoke<void>("rename_container", { name, newName }),
  startContainer: (name: string, source?: string) => action("start", source, () => invoke<void>("start_container", { name })),
  stopContainer: (name: string, options?: TimeoutOptions, source?: string) =>
    action("stop", source, () => invoke<void>("stop_container", { name, ...options })),
  restartContainer: (name: string, options?: TimeoutOptions, source?: string) =>
    action("restart", source, () => invoke<void>("restart_container", { name, ...options })),
  removeContainer: (name: string, options?: RemoveContainerOptions, source?: string) =>
    action("remove", source, () => invoke<void>("remove_container", { name, options })),
  pauseContainer: (name: string, source?: string) => action("pause", source, () => invoke<void>("pause_container", { name })),
  unpauseContainer: (name: string, source?: string) => action("unpause", source, () => invoke<void>("unpause_container", { name })),
  commitContainer: (name: string, options: CommitContainerOptions, source?: string) =>
    action("commit", source, () => invoke<unknown>("commit_container", { name, options })),
  createContainer: (params: { name: string; platform?: string }, config: Record<string, unknown>) =>
    invoke<{ Id: string; Warnings?: string[] }>("create_container", { params, config }),
  containerTop: (id: string) => invoke<ProcessInfo[]>("container_top", { containerId: id }),
  inspectContainerConfig: (name: string) => invoke<Record<string, unknown>>("inspect_container_config", { name }),
  batchPauseContainers: (names: string[]) => batch(names, (n) => containerCommands.pauseContainer(n)),
  batchUnpauseContainers: (names: string[]) => batch(names, (n) => containerCommands.unpauseContainer(n)),
  batchStopContainers: (names: string[], options?: TimeoutOptions) => batch(names, (n) => containerCommands.stopContainer(n, options)),
  batchRestartContainers: (names: string[], options?: TimeoutOptions) => batch(names, (n) => containerCommands.restartContainer(n, options)),
  batchRemoveContainers: (names: string[], options?: RemoveContainerOptions) =>
    batch(names, (n) => containerCommands.removeContainer(n, options)),
  backupContainer: (containerId: string, savePath: string, options: { pause: boolean }, channel: Channel) =>
    action("backup", undefined, () => invoke<unknown>("backup_container", { containerId, savePath, options, channel })),
  previewBackup: (savePath: string) => invoke<unknown>("preview_backup", { savePath }),
  restoreContainer: (backupPath: string, options: RestoreContainerOptions, channel: Channel) =>
    action("restore", undefined, () => invoke<string>("restore_container", { backupPath, options, channel })),
  cancelBackup: (taskId: string) => guarded(invoke<void>("cancel_backup", { taskId })),
  upgradeContainer: (containerId: string, request: UpgradeRequest, onProgress?: (message: unknown) => void) =>
    invoke<UpgradeResult>("upgrade_container", {
      containerId,
      newImage: request.newImage,
      enableBackup: request.enableBackup,
      credentials: request.credentials,
      channel: new Channel((m) => onProgress?.(m)),
    }),
  cancelUpgradeContainer: (containerId: string) => invoke<void>("cancel_upgrade_container", { containerId }),
};
