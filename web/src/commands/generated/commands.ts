// Generated from the core's command table by scripts/command-contract: do not edit.
// `make contract` rewrites it; `make test` fails while it differs from the core.

import type { Channel } from "../../bridge";
import type {
  AllContainersStats,
  BuildImageRequestData,
  CommitContainerParams,
  ComposeProject,
  ConnectNetworkConfig,
  ContainerCreateBody,
  ContainerCreateResponse,
  ContainerInspectResponse,
  ContainerSummary,
  CreateContainerParams,
  CreateNetworkConfig,
  CreateVolumeConfig,
  DisconnectNetworkConfig,
  DistributionInspect,
  EventFilterOptions,
  EventPage,
  EventStorageStats,
  ExportImageOptions,
  ExportImageResult,
  ExportOption,
  FileDownload,
  FileListResult,
  HistoryResponseItem,
  IdResponse,
  ImageInspect,
  ImagePruneResult,
  ImageSearchResponseItem,
  ImageStats,
  ImageSummary,
  ImportImageOptions,
  ListContainersOptions,
  ListNetworkOptions,
  ListVolumeOptions,
  LoadEventsOptions,
  LogEntry,
  LogsOption,
  Network,
  NetworkCreateResponse,
  OverviewStats,
  ProcessInfo,
  PruneImagesOptions,
  PruneOptions,
  PruneSummary,
  PruneVolumeOptions,
  RegistryCredentialParams,
  RemoveContainerOptions,
  RemoveImageOptions,
  RemoveVolumeConfig,
  RuntimeContext,
  RuntimePreference,
  RuntimeProbeResult,
  SystemDfSummary,
  SystemInfo,
  TagImageOptions,
  TrayMenuData,
  TunnelInfo,
  UpgradeCheckResult,
  UpgradeResult,
  Volume,
  VolumeBrowserImageStatus,
  VolumePruneResult,
} from "./types";

/** What each command takes: the object its arguments are read from. */
export interface CommandArgs {
  all_containers_stats: Record<string, never>;
  build_image: {
    request: BuildImageRequestData;
    channel: Channel<any>;
  };
  calculate_relative_path: {
    path: string;
    base: string;
  };
  cancel_pull_image: {
    taskId: string;
  };
  cancel_upgrade_container: {
    containerId: string;
  };
  check_docker_cli_installed: Record<string, never>;
  check_image_upgrade: {
    imageName: string;
    imageId: string;
    credentials?: RegistryCredentialParams | null;
  };
  check_volume_browser_image: Record<string, never>;
  clear_digest_cache: Record<string, never>;
  clear_event_storage: Record<string, never>;
  commit_container: {
    name: string;
    options: CommitContainerParams;
  };
  connect_container_to_network: {
    id: string;
    config: ConnectNetworkConfig;
  };
  container_top: {
    containerId: string;
  };
  create_container: {
    params: CreateContainerParams;
    config: ContainerCreateBody;
  };
  create_network: {
    config: CreateNetworkConfig;
  };
  create_volume: {
    config: CreateVolumeConfig;
  };
  create_volume_browser: {
    volumeName: string;
  };
  delete_container_files: {
    containerId: string;
    paths: string[];
  };
  disconnect_container_from_network: {
    id: string;
    config: DisconnectNetworkConfig;
  };
  docker_info: Record<string, never>;
  download_file_to_local: {
    containerId: string;
    path: string;
    destPath: string;
  };
  download_folder_from_container: {
    containerId: string;
    path: string;
    destPath: string;
  };
  download_from_container: {
    containerId: string;
    path: string;
  };
  export_events: {
    path: string;
    format: string;
    options: LoadEventsOptions;
  };
  export_image: {
    image: string;
    options: ExportImageOptions;
  };
  get_current_container_id: Record<string, never>;
  get_current_runtime_context: Record<string, never>;
  get_event_storage_stats: Record<string, never>;
  get_image_stats: Record<string, never>;
  handle_export_logs: {
    containerId: string;
    savePath: string;
    option: ExportOption;
  };
  handle_logs: {
    option: LogsOption;
    channel: Channel<any>;
    containerId: string;
  };
  image_history: {
    image: string;
  };
  import_image: {
    source: string;
    options?: ImportImageOptions | null;
  };
  inspect_container_config: {
    name: string;
  };
  inspect_image: {
    image: string;
  };
  inspect_network: {
    id: string;
  };
  inspect_registry_image: {
    image: string;
  };
  inspect_volume: {
    name: string;
  };
  list_compose_projects: Record<string, never>;
  list_container: {
    options?: ListContainersOptions | null;
  };
  list_container_files: {
    containerId: string;
    path: string;
    offset?: number | null;
    limit?: number | null;
  };
  list_image: Record<string, never>;
  list_networks: {
    options?: ListNetworkOptions | null;
  };
  list_tunnels: Record<string, never>;
  list_volumes: {
    options?: ListVolumeOptions | null;
  };
  load_historical_events: {
    options: LoadEventsOptions;
  };
  load_more_logs: {
    containerId: string;
    olderThan: string;
    option: LogsOption;
  };
  monitor_events: {
    channel: Channel<any>;
  };
  monitor_events_filtered: {
    channel: Channel<any>;
    filter?: EventFilterOptions | null;
  };
  navigate_main_window: {
    route: string;
  };
  overview_stats: Record<string, never>;
  pause_container: {
    name: string;
  };
  ping_host: {
    address: string;
  };
  probe_runtime_socket: {
    path: string;
    preference: RuntimePreference;
  };
  probe_runtime_tcp: {
    address: string;
    preference: RuntimePreference;
  };
  protect_credential: {
    value: string;
  };
  prune_images: {
    options?: PruneImagesOptions | null;
  };
  prune_volumes: {
    options?: PruneVolumeOptions | null;
  };
  pull_volume_browser_image: {
    channel: Channel<any>;
  };
  remove_container: {
    name: string;
    options?: RemoveContainerOptions | null;
  };
  remove_image: {
    image: string;
    options?: RemoveImageOptions | null;
  };
  remove_network: {
    id: string;
  };
  remove_volume: {
    name: string;
    options?: RemoveVolumeConfig | null;
  };
  remove_volume_browser: {
    containerId: string;
  };
  rename_container: {
    name: string;
    newName: string;
  };
  restart_container: {
    name: string;
    timeout?: number | null;
  };
  search_images: {
    term: string;
  };
  set_current_container_id: {
    id: string;
  };
  set_log_level: {
    level: string;
  };
  start_container: {
    name: string;
  };
  start_spotlight_drag: {
    x: number;
    y: number;
  };
  stats: {
    channel: Channel<any>;
  };
  stop_container: {
    name: string;
    timeout?: number | null;
  };
  stop_events: Record<string, never>;
  stop_logs: {
    id: string;
  };
  stop_stats: {
    id: string;
  };
  system_df: Record<string, never>;
  system_prune: {
    options: PruneOptions;
  };
  tag_image: {
    image: string;
    options: TagImageOptions;
  };
  unpause_container: {
    name: string;
  };
  unprotect_credential: {
    value: string;
  };
  update_global_shortcut: {
    shortcut: string;
  };
  update_tray_menu: {
    data: TrayMenuData;
  };
  upgrade_container: {
    containerId: string;
    newImage?: string | null;
    enableBackup: boolean;
    credentials?: RegistryCredentialParams | null;
    channel: Channel<any>;
  };
  upload_file_to_container: {
    containerId: string;
    containerPath: string;
    localPath: string;
  };
  upload_folder_to_container: {
    containerId: string;
    containerPath: string;
    localPath: string;
  };
  upload_to_container: {
    containerId: string;
    path: string;
    data: number[];
  };
  validate_socket_path: {
    path: string;
  };
  validate_tcp_address: {
    address: string;
  };
}

/** What each command answers. */
export interface CommandResults {
  all_containers_stats: AllContainersStats;
  build_image: void;
  calculate_relative_path: string;
  cancel_pull_image: void;
  cancel_upgrade_container: void;
  check_docker_cli_installed: boolean;
  check_image_upgrade: UpgradeCheckResult;
  check_volume_browser_image: VolumeBrowserImageStatus;
  clear_digest_cache: void;
  clear_event_storage: void;
  commit_container: IdResponse;
  connect_container_to_network: void;
  container_top: ProcessInfo[];
  create_container: ContainerCreateResponse;
  create_network: NetworkCreateResponse;
  create_volume: Volume;
  create_volume_browser: string;
  delete_container_files: void;
  disconnect_container_from_network: void;
  docker_info: SystemInfo;
  download_file_to_local: void;
  download_folder_from_container: void;
  download_from_container: FileDownload;
  export_events: void;
  export_image: ExportImageResult;
  get_current_container_id: string;
  get_current_runtime_context: RuntimeContext;
  get_event_storage_stats: EventStorageStats;
  get_image_stats: ImageStats;
  handle_export_logs: void;
  handle_logs: void;
  image_history: HistoryResponseItem[];
  import_image: void;
  inspect_container_config: ContainerInspectResponse;
  inspect_image: ImageInspect;
  inspect_network: Network;
  inspect_registry_image: DistributionInspect;
  inspect_volume: Volume;
  list_compose_projects: ComposeProject[];
  list_container: ContainerSummary[];
  list_container_files: FileListResult;
  list_image: ImageSummary[];
  list_networks: Network[];
  list_tunnels: TunnelInfo[];
  list_volumes: Volume[];
  load_historical_events: EventPage;
  load_more_logs: LogEntry[];
  monitor_events: void;
  monitor_events_filtered: void;
  navigate_main_window: void;
  overview_stats: OverviewStats;
  pause_container: void;
  ping_host: number;
  probe_runtime_socket: RuntimeProbeResult;
  probe_runtime_tcp: RuntimeProbeResult;
  protect_credential: string;
  prune_images: ImagePruneResult;
  prune_volumes: VolumePruneResult;
  pull_volume_browser_image: void;
  remove_container: void;
  remove_image: void;
  remove_network: void;
  remove_volume: void;
  remove_volume_browser: void;
  rename_container: void;
  restart_container: void;
  search_images: ImageSearchResponseItem[];
  set_current_container_id: void;
  set_log_level: void;
  start_container: void;
  start_spotlight_drag: void;
  stats: void;
  stop_container: void;
  stop_events: void;
  stop_logs: void;
  stop_stats: void;
  system_df: SystemDfSummary;
  system_prune: PruneSummary;
  tag_image: void;
  unpause_container: void;
  unprotect_credential: string;
  update_global_shortcut: void;
  update_tray_menu: void;
  upgrade_container: UpgradeResult;
  upload_file_to_container: void;
  upload_folder_to_container: void;
  upload_to_container: void;
  validate_socket_path: boolean;
  validate_tcp_address: boolean;
}

export type CommandName = keyof CommandArgs;
