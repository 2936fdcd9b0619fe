// Generated from the core's command table by scripts/command-contract: do not edit.
// `make contract` rewrites it; `make test` fails while it differs from the core.

import type { Channel } from "../../bridge";
import type {
  AllContainersStats,
  BackupContainerOptions,
  BuildImageRequestData,
  CommitContainerParams,
  ComposeDeployResult,
  ComposeProject,
  ComposePullOptions,
  ComposeRemoveOptions,
  ComposeRestartOptions,
  ComposeStartOptions,
  ComposeStopOptions,
  ComposeUpOptions,
  ConnectNetworkConfig,
  ContainerCreateBody,
  ContainerCreateResponse,
  ContainerInspectResponse,
  ContainerSummary,
  CreateContainerParams,
  CreateNetworkConfig,
  CreateVolumeConfig,
  DaemonConfigFile,
  DaemonStatus,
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
  ForwardType,
  HelmChartInfo,
  HelmReleaseDetail,
  HelmReleaseHistoryEntry,
  HelmReleaseInfo,
  HelmRepoRow,
  HelmStatus,
  HistoryResponseItem,
  HubImageDetail,
  HubSearchResponse,
  HubTagsResponse,
  IdResponse,
  ImageInspect,
  ImagePruneResult,
  ImageSearchResponseItem,
  ImageStats,
  ImageSummary,
  ImportImageOptions,
  K3dClusterConfig,
  K3dStatus,
  K3dUpdateInfo,
  K8sApiResourceInfo,
  K8sApplyResult,
  K8sClusterInfo,
  K8sConfigMapDetail,
  K8sConfigMapInfo,
  K8sCrdInfo,
  K8sCronJobDetail,
  K8sCronJobInfo,
  K8sDaemonSetDetail,
  K8sDaemonSetInfo,
  K8sDebugContainerPort,
  K8sDebugSession,
  K8sDeploymentInfo,
  K8sDnsStatus,
  K8sEndpointInfo,
  K8sEventInfo,
  K8sExportPodLogsOption,
  K8sIngressDetail,
  K8sIngressInfo,
  K8sJobDetail,
  K8sJobInfo,
  K8sLogStreamOption,
  K8sNetworkPolicyInfo,
  K8sOverview,
  K8sPodDetail,
  K8sPodInfo,
  K8sPortForwardInfo,
  K8sPvcInfo,
  K8sReplicaSetInfo,
  K8sResourceRef,
  K8sRoleBindingDetail,
  K8sRoleBindingInfo,
  K8sRoleInfo,
  K8sRoleRules,
  K8sSecretDetail,
  K8sSecretInfo,
  K8sServiceAccountInfo,
  K8sServiceInfo,
  K8sStatefulSetDetail,
  K8sStatefulSetInfo,
  K8sStorageClassInfo,
  K8sTerminalEvent,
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
  PullImageOptions,
  PullImageResult,
  RegistryCredentialParams,
  RegistryTestResult,
  RemoveContainerOptions,
  RemoveImageOptions,
  RemoveVolumeConfig,
  RestoreContainerOptions,
  RestorePreview,
  RuntimeContext,
  RuntimePreference,
  RuntimeProbeResult,
  SystemDfSummary,
  SystemInfo,
  TagImageOptions,
  TerminalEvent,
  TrayMenuData,
  TrivyStatus,
  TunnelInfo,
  TunnelPort,
  UpgradeCheckResult,
  UpgradeResult,
  Volume,
  VolumeBrowserImageStatus,
  VolumePruneResult,
  WatchTarget,
  WslDetectResult,
  WslResourceUsage,
} from "./types";

/** What each command takes: the object its arguments are read from. */
export interface CommandArgs {
  all_containers_stats: Record<string, never>;
  apply_daemon_config: {
    config: string;
  };
  backup_container: {
    containerId: string;
    savePath: string;
    options: BackupContainerOptions;
    channel: Channel<any>;
  };
  build_image: {
    request: BuildImageRequestData;
    channel: Channel<any>;
  };
  calculate_relative_path: {
    path: string;
    base: string;
  };
  cancel_backup: {
    taskId: string;
  };
  cancel_pull_image: {
    taskId: string;
  };
  cancel_scan: Record<string, never>;
  cancel_upgrade_container: {
    containerId: string;
  };
  check_cloudflared_installed: Record<string, never>;
  check_docker_cli_installed: Record<string, never>;
  check_image_upgrade: {
    imageName: string;
    imageId: string;
    credentials?: RegistryCredentialParams | null;
  };
  check_volume_browser_image: Record<string, never>;
  clear_digest_cache: Record<string, never>;
  clear_event_storage: Record<string, never>;
  close_container_tunnels: {
    containerId: string;
  };
  close_tunnel: {
    containerId: string;
    hostIp: string;
    hostPort: number;
  };
  commit_container: {
    name: string;
    options: CommitContainerParams;
  };
  compose_pull: {
    options: ComposePullOptions;
  };
  compose_remove: {
    options: ComposeRemoveOptions;
  };
  compose_restart: {
    options: ComposeRestartOptions;
  };
  compose_start: {
    options: ComposeStartOptions;
  };
  compose_stop: {
    options: ComposeStopOptions;
  };
  compose_up: {
    options: ComposeUpOptions;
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
  create_tunnels: {
    containerId: string;
    ports: TunnelPort[];
    channel: Channel<any>;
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
  deploy_compose_stack: {
    composeContent: string;
    projectName: string;
    envVars: Record<string, string>;
  };
  detect_wsl: Record<string, never>;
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
  get_daemon_status: Record<string, never>;
  get_event_storage_stats: Record<string, never>;
  get_hub_image_detail: {
    namespace: string;
    name: string;
  };
  get_hub_image_tags: {
    namespace: string;
    name: string;
    page?: number | null;
    pageSize?: number | null;
  };
  get_image_stats: Record<string, never>;
  get_trivy_status: Record<string, never>;
  get_wsl_resource_usage: Record<string, never>;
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
  handle_terminal_event: {
    event: TerminalEvent;
  };
  image_history: {
    image: string;
  };
  import_distro: Record<string, never>;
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
  install_cloudflared: {
    channel: Channel<any>;
  };
  install_trivy: {
    channel: Channel<any>;
  };
  k8s_apply_resource_yaml: {
    clusterId: string;
    yamlContent: string;
    force?: boolean | null;
  };
  k8s_check_k3d: Record<string, never>;
  k8s_check_k3d_update: Record<string, never>;
  k8s_connect_cluster: {
    clusterId: string;
    clusterType?: string | null;
    context?: string | null;
    path?: string | null;
  };
  k8s_create_cluster: {
    config: K3dClusterConfig;
    channel: Channel<any>;
  };
  k8s_debug_list_sessions: Record<string, never>;
  k8s_debug_start: {
    clusterId: string;
    namespace: string;
    podName: string;
    container: string;
    presetName: string;
    debugPort: number;
    remoteRoot: string;
  };
  k8s_debug_stop: {
    sessionId: string;
  };
  k8s_delete_cluster: {
    name: string;
  };
  k8s_delete_config_map: {
    clusterId: string;
    namespace: string;
    name: string;
  };
  k8s_delete_job: {
    clusterId: string;
    namespace: string;
    name: string;
  };
  k8s_delete_pod: {
    clusterId: string;
    namespace: string;
    podName: string;
  };
  k8s_delete_pvc: {
    clusterId: string;
    namespace: string;
    name: string;
  };
  k8s_delete_resource: {
    clusterId: string;
    namespace?: string | null;
    resourceType: string;
    apiVersion: string;
    name: string;
  };
  k8s_delete_secret: {
    clusterId: string;
    namespace: string;
    name: string;
  };
  k8s_describe_pod: {
    clusterId: string;
    namespace: string;
    podName: string;
  };
  k8s_dns_check_system_config: Record<string, never>;
  k8s_dns_get_status: Record<string, never>;
  k8s_dns_set_config: {
    suffix: string;
    port: number;
  };
  k8s_download_secret_value: {
    clusterId: string;
    namespace: string;
    name: string;
    key: string;
  };
  k8s_export_pod_logs: {
    clusterId: string;
    namespace: string;
    podName: string;
    savePath: string;
    option: K8sExportPodLogsOption;
  };
  k8s_get_cluster_role_binding_detail: {
    clusterId: string;
    name: string;
  };
  k8s_get_cluster_role_rules: {
    clusterId: string;
    name: string;
  };
  k8s_get_config_map: {
    clusterId: string;
    namespace: string;
    name: string;
  };
  k8s_get_cron_job: {
    clusterId: string;
    namespace: string;
    name: string;
  };
  k8s_get_daemon_set: {
    clusterId: string;
    namespace: string;
    name: string;
  };
  k8s_get_deployment: {
    clusterId: string;
    namespace: string;
    name: string;
  };
  k8s_get_ingress: {
    clusterId: string;
    namespace: string;
    name: string;
  };
  k8s_get_job: {
    clusterId: string;
    namespace: string;
    name: string;
  };
  k8s_get_overview: {
    clusterId: string;
    namespace: string;
  };
  k8s_get_pod: {
    clusterId: string;
    namespace: string;
    podName: string;
  };
  k8s_get_resource_yaml: {
    clusterId: string;
    namespace?: string | null;
    resourceType: string;
    apiVersion: string;
    name: string;
  };
  k8s_get_role_binding_detail: {
    clusterId: string;
    namespace: string;
    name: string;
  };
  k8s_get_role_rules: {
    clusterId: string;
    namespace: string;
    name: string;
  };
  k8s_get_secret: {
    clusterId: string;
    namespace: string;
    name: string;
  };
  k8s_get_service: {
    clusterId: string;
    namespace: string;
    name: string;
  };
  k8s_get_stateful_set: {
    clusterId: string;
    namespace: string;
    name: string;
  };
  k8s_handle_terminal_event: {
    event: K8sTerminalEvent;
  };
  k8s_helm_check: Record<string, never>;
  k8s_helm_get_release: {
    clusterId: string;
    namespace: string;
    name: string;
  };
  k8s_helm_get_release_history: {
    clusterId: string;
    namespace: string;
    name: string;
  };
  k8s_helm_get_release_values: {
    clusterId: string;
    namespace: string;
    name: string;
  };
  k8s_helm_install: {
    channel: Channel<any>;
  };
  k8s_helm_install_chart: {
    clusterId: string;
    namespace: string;
    releaseName: string;
    chart: string;
    version?: string | null;
    values?: string | null;
  };
  k8s_helm_list_releases: {
    clusterId: string;
    namespace?: string | null;
  };
  k8s_helm_repo_add: {
    name: string;
    url: string;
  };
  k8s_helm_repo_list: Record<string, never>;
  k8s_helm_repo_remove: {
    name: string;
  };
  k8s_helm_repo_update: Record<string, never>;
  k8s_helm_rollback: {
    clusterId: string;
    namespace: string;
    releaseName: string;
    revision: number;
  };
  k8s_helm_search: {
    keyword: string;
  };
  k8s_helm_show_values: {
    chart: string;
    version?: string | null;
  };
  k8s_helm_uninstall: {
    clusterId: string;
    namespace: string;
    releaseName: string;
  };
  k8s_helm_upgrade: {
    clusterId: string;
    namespace: string;
    releaseName: string;
    chart: string;
    version?: string | null;
    values?: string | null;
  };
  k8s_import_kubeconfig: {
    path?: string | null;
    context: string;
  };
  k8s_install_k3d: {
    channel: Channel<any>;
  };
  k8s_list_api_resources: {
    clusterId: string;
  };
  k8s_list_cluster_role_bindings: {
    clusterId: string;
  };
  k8s_list_cluster_roles: {
    clusterId: string;
  };
  k8s_list_clusters: Record<string, never>;
  k8s_list_config_maps: {
    clusterId: string;
    namespace: string;
  };
  k8s_list_container_ports: {
    clusterId: string;
    namespace: string;
    podName: string;
  };
  k8s_list_crds: {
    clusterId: string;
  };
  k8s_list_cron_jobs: {
    clusterId: string;
    namespace: string;
  };
  k8s_list_daemon_sets: {
    clusterId: string;
    namespace: string;
  };
  k8s_list_deployments: {
    clusterId: string;
    namespace: string;
  };
  k8s_list_endpoints: {
    clusterId: string;
    namespace: string;
  };
  k8s_list_ingresses: {
    clusterId: string;
    namespace: string;
  };
  k8s_list_jobs: {
    clusterId: string;
    namespace: string;
  };
  k8s_list_namespaces: {
    clusterId: string;
  };
  k8s_list_network_policies: {
    clusterId: string;
    namespace: string;
  };
  k8s_list_pods: {
    clusterId: string;
    namespace: string;
  };
  k8s_list_port_forwards: Record<string, never>;
  k8s_list_pvcs: {
    clusterId: string;
    namespace: string;
  };
  k8s_list_replica_sets: {
    clusterId: string;
    namespace: string;
  };
  k8s_list_resource_events: {
    clusterId: string;
    namespace: string;
    resourceName: string;
    resourceKind: string;
    resourceUid: string;
  };
  k8s_list_resources_by_type: {
    clusterId: string;
    namespace?: string | null;
    resourceType: string;
    apiVersion: string;
  };
  k8s_list_role_bindings: {
    clusterId: string;
    namespace: string;
  };
  k8s_list_roles: {
    clusterId: string;
    namespace: string;
  };
  k8s_list_secrets: {
    clusterId: string;
    namespace: string;
  };
  k8s_list_service_accounts: {
    clusterId: string;
    namespace: string;
  };
  k8s_list_services: {
    clusterId: string;
    namespace: string;
  };
  k8s_list_stateful_sets: {
    clusterId: string;
    namespace: string;
  };
  k8s_list_storage_classes: {
    clusterId: string;
  };
  k8s_open_k3d_dir: Record<string, never>;
  k8s_open_terminal: {
    clusterId: string;
    namespace: string;
    podName: string;
    container: string;
    shell: string;
    channel: Channel<any>;
  };
  k8s_restart_daemon_set: {
    clusterId: string;
    namespace: string;
    name: string;
  };
  k8s_restart_deployment: {
    clusterId: string;
    namespace: string;
    name: string;
  };
  k8s_restart_stateful_set: {
    clusterId: string;
    namespace: string;
    name: string;
  };
  k8s_scale_deployment: {
    clusterId: string;
    namespace: string;
    name: string;
    replicas: number;
  };
  k8s_scale_stateful_set: {
    clusterId: string;
    namespace: string;
    name: string;
    replicas: number;
  };
  k8s_start_cluster: {
    name: string;
  };
  k8s_start_deployment_port_forward: {
    clusterId: string;
    namespace: string;
    deploymentName: string;
    localPort: number;
    remotePort: number;
    maxRetries?: number | null;
  };
  k8s_start_port_forward: {
    clusterId: string;
    namespace: string;
    podName: string;
    localPort: number;
    remotePort: number;
  };
  k8s_start_service_port_forward: {
    clusterId: string;
    namespace: string;
    serviceName: string;
    localPort: number;
    remotePort: number;
    maxRetries?: number | null;
  };
  k8s_stop_cluster: {
    name: string;
  };
  k8s_stop_pod_logs: {
    clusterId: string;
    namespace: string;
    podName: string;
    container?: string | null;
    previous?: boolean | null;
  };
  k8s_stop_port_forward: {
    id: string;
  };
  k8s_stop_watch_events: {
    clusterId: string;
    namespace?: string | null;
  };
  k8s_stop_watch_objects: {
    watchId: string;
  };
  k8s_stream_pod_logs: {
    clusterId: string;
    namespace: string;
    podName: string;
    option: K8sLogStreamOption;
    channel: Channel<any>;
  };
  k8s_suspend_cron_job: {
    clusterId: string;
    namespace: string;
    name: string;
    suspend: boolean;
  };
  k8s_trigger_cron_job: {
    clusterId: string;
    namespace: string;
    name: string;
  };
  k8s_uninstall_k3d: Record<string, never>;
  k8s_update_config_map_data: {
    clusterId: string;
    namespace: string;
    name: string;
    data: Record<string, string>;
    expectedResourceVersion: string;
  };
  k8s_update_secret_data: {
    clusterId: string;
    namespace: string;
    name: string;
    data: Record<string, string>;
    expectedResourceVersion: string;
  };
  k8s_watch_events: {
    clusterId: string;
    namespace?: string | null;
    channel: Channel<any>;
  };
  k8s_watch_objects: {
    clusterId: string;
    watchId: string;
    target: WatchTarget;
    channel: Channel<any>;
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
  open_terminal: {
    containerId: string;
    shell: string;
    user?: string | null;
    channel: Channel<any>;
  };
  open_trivy_dir: Record<string, never>;
  overview_stats: Record<string, never>;
  pause_container: {
    name: string;
  };
  ping_host: {
    address: string;
  };
  preview_backup: {
    savePath: string;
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
  pull_image: {
    image: string;
    options?: PullImageOptions | null;
    credentials?: RegistryCredentialParams | null;
    taskId: string;
    channel: Channel<any>;
  };
  pull_volume_browser_image: {
    channel: Channel<any>;
  };
  push_image: {
    image: string;
    tag?: string | null;
    credentials?: RegistryCredentialParams | null;
    channel: Channel<any>;
  };
  read_daemon_config: Record<string, never>;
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
  remove_trivy: Record<string, never>;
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
  resize_terminal: {
    containerId: string;
    height: number;
    width: number;
  };
  restart_container: {
    name: string;
    timeout?: number | null;
  };
  restore_container: {
    backupPath: string;
    options: RestoreContainerOptions;
    channel: Channel<any>;
  };
  scan_image: {
    image: string;
    dbRepository?: string | null;
    channel: Channel<any>;
  };
  search_hub_images: {
    query: string;
    page?: number | null;
    pageSize?: number | null;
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
  setup_docker_engine: {
    onMessage: Channel<any>;
  };
  socket_forward: {
    client: ForwardType;
    onEvent: Channel<any>;
  };
  start_container: {
    name: string;
  };
  start_dockerd: Record<string, never>;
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
  stop_dockerd: Record<string, never>;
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
  test_registry_connection: {
    url: string;
    username: string;
    credential: string;
    registryType: string;
  };
  unforward: {
    client: ForwardType;
  };
  unpause_container: {
    name: string;
  };
  unprotect_credential: {
    value: string;
  };
  unregister_distro: Record<string, never>;
  update_global_shortcut: {
    shortcut: string;
  };
  update_tray_menu: {
    data: TrayMenuData;
  };
  update_trivy: {
    channel: Channel<any>;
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
  write_daemon_config: {
    config: string;
  };
  wsl_engine_offered: Record<string, never>;
}

/** What each command answers. */
export interface CommandResults {
  all_containers_stats: AllContainersStats;
  apply_daemon_config: void;
  backup_container: void;
  build_image: void;
  calculate_relative_path: string;
  cancel_backup: void;
  cancel_pull_image: void;
  cancel_scan: void;
  cancel_upgrade_container: void;
  check_cloudflared_installed: boolean;
  check_docker_cli_installed: boolean;
  check_image_upgrade: UpgradeCheckResult;
  check_volume_browser_image: VolumeBrowserImageStatus;
  clear_digest_cache: void;
  clear_event_storage: void;
  close_container_tunnels: void;
  close_tunnel: void;
  commit_container: IdResponse;
  compose_pull: string;
  compose_remove: string;
  compose_restart: string;
  compose_start: string;
  compose_stop: string;
  compose_up: string;
  connect_container_to_network: void;
  container_top: ProcessInfo[];
  create_container: ContainerCreateResponse;
  create_network: NetworkCreateResponse;
  create_tunnels: void;
  create_volume: Volume;
  create_volume_browser: string;
  delete_container_files: void;
  deploy_compose_stack: ComposeDeployResult;
  detect_wsl: WslDetectResult;
  disconnect_container_from_network: void;
  docker_info: SystemInfo;
  download_file_to_local: void;
  download_folder_from_container: void;
  download_from_container: FileDownload;
  export_events: void;
  export_image: ExportImageResult;
  get_current_container_id: string;
  get_current_runtime_context: RuntimeContext;
  get_daemon_status: DaemonStatus;
  get_event_storage_stats: EventStorageStats;
  get_hub_image_detail: HubImageDetail;
  get_hub_image_tags: HubTagsResponse;
  get_image_stats: ImageStats;
  get_trivy_status: TrivyStatus;
  get_wsl_resource_usage: WslResourceUsage;
  handle_export_logs: void;
  handle_logs: void;
  handle_terminal_event: void;
  image_history: HistoryResponseItem[];
  import_distro: string;
  import_image: void;
  inspect_container_config: ContainerInspectResponse;
  inspect_image: ImageInspect;
  inspect_network: Network;
  inspect_registry_image: DistributionInspect;
  inspect_volume: Volume;
  install_cloudflared: void;
  install_trivy: void;
  k8s_apply_resource_yaml: K8sApplyResult;
  k8s_check_k3d: K3dStatus;
  k8s_check_k3d_update: K3dUpdateInfo;
  k8s_connect_cluster: void;
  k8s_create_cluster: void;
  k8s_debug_list_sessions: K8sDebugSession[];
  k8s_debug_start: K8sDebugSession;
  k8s_debug_stop: void;
  k8s_delete_cluster: void;
  k8s_delete_config_map: void;
  k8s_delete_job: void;
  k8s_delete_pod: void;
  k8s_delete_pvc: void;
  k8s_delete_resource: void;
  k8s_delete_secret: void;
  k8s_describe_pod: K8sPodDetail;
  k8s_dns_check_system_config: boolean;
  k8s_dns_get_status: K8sDnsStatus;
  k8s_dns_set_config: void;
  k8s_download_secret_value: string;
  k8s_export_pod_logs: void;
  k8s_get_cluster_role_binding_detail: K8sRoleBindingDetail;
  k8s_get_cluster_role_rules: K8sRoleRules;
  k8s_get_config_map: K8sConfigMapDetail;
  k8s_get_cron_job: K8sCronJobDetail;
  k8s_get_daemon_set: K8sDaemonSetDetail;
  k8s_get_deployment: K8sDeploymentInfo;
  k8s_get_ingress: K8sIngressDetail;
  k8s_get_job: K8sJobDetail;
  k8s_get_overview: K8sOverview;
  k8s_get_pod: K8sPodInfo;
  k8s_get_resource_yaml: string;
  k8s_get_role_binding_detail: K8sRoleBindingDetail;
  k8s_get_role_rules: K8sRoleRules;
  k8s_get_secret: K8sSecretDetail;
  k8s_get_service: K8sServiceInfo;
  k8s_get_stateful_set: K8sStatefulSetDetail;
  k8s_handle_terminal_event: void;
  k8s_helm_check: HelmStatus;
  k8s_helm_get_release: HelmReleaseDetail;
  k8s_helm_get_release_history: HelmReleaseHistoryEntry[];
  k8s_helm_get_release_values: string;
  k8s_helm_install: void;
  k8s_helm_install_chart: void;
  k8s_helm_list_releases: HelmReleaseInfo[];
  k8s_helm_repo_add: void;
  k8s_helm_repo_list: HelmRepoRow[];
  k8s_helm_repo_remove: void;
  k8s_helm_repo_update: void;
  k8s_helm_rollback: void;
  k8s_helm_search: HelmChartInfo[];
  k8s_helm_show_values: string;
  k8s_helm_uninstall: void;
  k8s_helm_upgrade: void;
  k8s_import_kubeconfig: K8sClusterInfo;
  k8s_install_k3d: void;
  k8s_list_api_resources: K8sApiResourceInfo[];
  k8s_list_cluster_role_bindings: K8sRoleBindingInfo[];
  k8s_list_cluster_roles: K8sRoleInfo[];
  k8s_list_clusters: K8sClusterInfo[];
  k8s_list_config_maps: K8sConfigMapInfo[];
  k8s_list_container_ports: K8sDebugContainerPort[];
  k8s_list_crds: K8sCrdInfo[];
  k8s_list_cron_jobs: K8sCronJobInfo[];
  k8s_list_daemon_sets: K8sDaemonSetInfo[];
  k8s_list_deployments: K8sDeploymentInfo[];
  k8s_list_endpoints: K8sEndpointInfo[];
  k8s_list_ingresses: K8sIngressInfo[];
  k8s_list_jobs: K8sJobInfo[];
  k8s_list_namespaces: string[];
  k8s_list_network_policies: K8sNetworkPolicyInfo[];
  k8s_list_pods: K8sPodInfo[];
  k8s_list_port_forwards: K8sPortForwardInfo[];
  k8s_list_pvcs: K8sPvcInfo[];
  k8s_list_replica_sets: K8sReplicaSetInfo[];
  k8s_list_resource_events: K8sEventInfo[];
  k8s_list_resources_by_type: K8sResourceRef[];
  k8s_list_role_bindings: K8sRoleBindingInfo[];
  k8s_list_roles: K8sRoleInfo[];
  k8s_list_secrets: K8sSecretInfo[];
  k8s_list_service_accounts: K8sServiceAccountInfo[];
  k8s_list_services: K8sServiceInfo[];
  k8s_list_stateful_sets: K8sStatefulSetInfo[];
  k8s_list_storage_classes: K8sStorageClassInfo[];
  k8s_open_k3d_dir: void;
  k8s_open_terminal: string;
  k8s_restart_daemon_set: void;
  k8s_restart_deployment: void;
  k8s_restart_stateful_set: void;
  k8s_scale_deployment: void;
  k8s_scale_stateful_set: void;
  k8s_start_cluster: void;
  k8s_start_deployment_port_forward: K8sPortForwardInfo;
  k8s_start_port_forward: K8sPortForwardInfo;
  k8s_start_service_port_forward: K8sPortForwardInfo;
  k8s_stop_cluster: void;
  k8s_stop_pod_logs: void;
  k8s_stop_port_forward: void;
  k8s_stop_watch_events: void;
  k8s_stop_watch_objects: void;
  k8s_stream_pod_logs: void;
  k8s_suspend_cron_job: void;
  k8s_trigger_cron_job: void;
  k8s_uninstall_k3d: void;
  k8s_update_config_map_data: string;
  k8s_update_secret_data: string;
  k8s_watch_events: void;
  k8s_watch_objects: void;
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
  open_terminal: void;
  open_trivy_dir: void;
  overview_stats: OverviewStats;
  pause_container: void;
  ping_host: number;
  preview_backup: RestorePreview;
  probe_runtime_socket: RuntimeProbeResult;
  probe_runtime_tcp: RuntimeProbeResult;
  protect_credential: string;
  prune_images: ImagePruneResult;
  prune_volumes: VolumePruneResult;
  pull_image: PullImageResult;
  pull_volume_browser_image: void;
  push_image: void;
  read_daemon_config: DaemonConfigFile;
  remove_container: void;
  remove_image: void;
  remove_network: void;
  remove_trivy: void;
  remove_volume: void;
  remove_volume_browser: void;
  rename_container: void;
  resize_terminal: void;
  restart_container: void;
  restore_container: string;
  scan_image: void;
  search_hub_images: HubSearchResponse;
  search_images: ImageSearchResponseItem[];
  set_current_container_id: void;
  set_log_level: void;
  setup_docker_engine: void;
  socket_forward: void;
  start_container: void;
  start_dockerd: number;
  start_spotlight_drag: void;
  stats: void;
  stop_container: void;
  stop_dockerd: void;
  stop_events: void;
  stop_logs: void;
  stop_stats: void;
  system_df: SystemDfSummary;
  system_prune: PruneSummary;
  tag_image: void;
  test_registry_connection: RegistryTestResult;
  unforward: void;
  unpause_container: void;
  unprotect_credential: string;
  unregister_distro: string;
  update_global_shortcut: void;
  update_tray_menu: void;
  update_trivy: void;
  upgrade_container: UpgradeResult;
  upload_file_to_container: void;
  upload_folder_to_container: void;
  upload_to_container: void;
  validate_socket_path: boolean;
  validate_tcp_address: boolean;
  write_daemon_config: void;
  wsl_engine_offered: boolean;
}

export type CommandName = keyof CommandArgs;
