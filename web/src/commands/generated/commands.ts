// Generated from the core's command table by scripts/command-contract: do not edit.
// `make contract` rewrites it; `make test` fails while it differs from the core.

import type { Channel } from "../../bridge";
import type {
  AllContainersStats,
  CommitContainerParams,
  ComposeProject,
  ContainerCreateBody,
  ContainerCreateResponse,
  ContainerInspectResponse,
  ContainerSummary,
  CreateContainerParams,
  EventFilterOptions,
  EventPage,
  EventStorageStats,
  IdResponse,
  ImageSummary,
  ListContainersOptions,
  LoadEventsOptions,
  OverviewStats,
  ProcessInfo,
  PruneOptions,
  PruneSummary,
  RegistryCredentialParams,
  RemoveContainerOptions,
  RuntimeContext,
  RuntimePreference,
  RuntimeProbeResult,
  SystemDfSummary,
  SystemInfo,
  TrayMenuData,
  TunnelInfo,
  UpgradeCheckResult,
  UpgradeResult,
} from "./types";

/** What each command takes: the object its arguments are read from. */
export interface CommandArgs {
  all_containers_stats: Record<string, never>;
  calculate_relative_path: {
    path: string;
    base: string;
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
  clear_digest_cache: Record<string, never>;
  clear_event_storage: Record<string, never>;
  commit_container: {
    name: string;
    options: CommitContainerParams;
  };
  container_top: {
    containerId: string;
  };
  create_container: {
    params: CreateContainerParams;
    config: ContainerCreateBody;
  };
  docker_info: Record<string, never>;
  export_events: {
    path: string;
    format: string;
    options: LoadEventsOptions;
  };
  get_current_container_id: Record<string, never>;
  get_current_runtime_context: Record<string, never>;
  get_event_storage_stats: Record<string, never>;
  inspect_container_config: {
    name: string;
  };
  list_compose_projects: Record<string, never>;
  list_container: {
    options?: ListContainersOptions | null;
  };
  list_image: Record<string, never>;
  list_tunnels: Record<string, never>;
  load_historical_events: {
    options: LoadEventsOptions;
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
  remove_container: {
    name: string;
    options?: RemoveContainerOptions | null;
  };
  rename_container: {
    name: string;
    newName: string;
  };
  restart_container: {
    name: string;
    timeout?: number | null;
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
  stop_stats: {
    id: string;
  };
  system_df: Record<string, never>;
  system_prune: {
    options: PruneOptions;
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
  calculate_relative_path: string;
  cancel_upgrade_container: void;
  check_docker_cli_installed: boolean;
  check_image_upgrade: UpgradeCheckResult;
  clear_digest_cache: void;
  clear_event_storage: void;
  commit_container: IdResponse;
  container_top: ProcessInfo[];
  create_container: ContainerCreateResponse;
  docker_info: SystemInfo;
  export_events: void;
  get_current_container_id: string;
  get_current_runtime_context: RuntimeContext;
  get_event_storage_stats: EventStorageStats;
  inspect_container_config: ContainerInspectResponse;
  list_compose_projects: ComposeProject[];
  list_container: ContainerSummary[];
  list_image: ImageSummary[];
  list_tunnels: TunnelInfo[];
  load_historical_events: EventPage;
  monitor_events: void;
  monitor_events_filtered: void;
  navigate_main_window: void;
  overview_stats: OverviewStats;
  pause_container: void;
  ping_host: number;
  probe_runtime_socket: RuntimeProbeResult;
  probe_runtime_tcp: RuntimeProbeResult;
  protect_credential: string;
  remove_container: void;
  rename_container: void;
  restart_container: void;
  set_current_container_id: void;
  set_log_level: void;
  start_container: void;
  start_spotlight_drag: void;
  stats: void;
  stop_container: void;
  stop_events: void;
  stop_stats: void;
  system_df: SystemDfSummary;
  system_prune: PruneSummary;
  unpause_container: void;
  unprotect_credential: string;
  update_global_shortcut: void;
  update_tray_menu: void;
  upgrade_container: UpgradeResult;
  validate_socket_path: boolean;
  validate_tcp_address: boolean;
}

export type CommandName = keyof CommandArgs;
