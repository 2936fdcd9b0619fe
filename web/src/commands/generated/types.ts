// Generated from the core's command table by scripts/command-contract: do not edit.
// `make contract` rewrites it; `make test` fails while it differs from the core.

export interface Address {
  Addr?: string;
  PrefixLen?: number;
}

export interface AddressPool {
  Base?: string;
  Size?: number;
}

export interface AllContainersStats {
  containers: ContainerStatsSummary[];
  total_cpu_percent: number;
  total_memory_usage: number;
  total_memory_limit: number;
  total_network_rx: number;
  total_network_tx: number;
  total_block_read: number;
  total_block_write: number;
}

export type Authentication =
  | { password: string }
  | { publicKey: string };

export interface BackupContainerOptions {
  pause: boolean;
}

export interface BackupManifest {
  version: number;
  tarnowick_version: string;
  created_at: string;
  container_name: string;
  container_id: string;
  image: string;
  paused_during_backup: boolean;
  volumes: VolumeBackupInfo[];
}

export interface BuildImageRequestData {
  dockerfile_path: string;
  context_path?: string | null;
  dockerfile: string;
  t: string;
  extrahosts?: string | null;
  remote: string;
  q: boolean;
  nocache: boolean;
  cachefrom: string[];
  pull: boolean;
  rm: boolean;
  forcerm: boolean;
  memory?: number | null;
  memswap?: number | null;
  cpushares?: number | null;
  cpusetcpus: string;
  cpuperiod?: number | null;
  cpuquota?: number | null;
  buildargs: Record<string, string>;
  shmsize?: number | null;
  squash: boolean;
  labels: Record<string, string>;
  networkmode: string;
  platform: string;
  target: string;
  version?: string;
}

export interface Commit {
  ID?: string;
  Expected?: string;
}

export interface CommitContainerParams {
  repo?: string | null;
  tag?: string | null;
  comment?: string | null;
  author?: string | null;
  pause?: boolean | null;
}

export interface ComposeDeployResult {
  output: string;
  warning: string | null;
}

export interface ComposeGlobalOptions {
  projectName: string;
  configFiles?: string | null;
  workingDir?: string | null;
  envFile?: string | null;
  profile?: string | null;
  progress?: string | null;
  dryRun?: boolean | null;
}

export interface ComposeProject {
  name: string;
  status: ComposeProjectStatus;
  configFiles: string | null;
  workingDir: string | null;
  containerCount: number;
  runningCount: number;
}

export type ComposeProjectStatus =
  | "running"
  | "partial"
  | "stopped"
  | "exited";

export type ComposePullOptions = ComposeGlobalOptions & ComposeServiceTail;

export interface ComposeRemoveOptions {
  projectName: string;
  removeVolumes?: boolean | null;
}

export type ComposeRestartOptions = ComposeGlobalOptions & ComposeServiceTail;

export interface ComposeServiceTail {
  service?: string | null;
}

export type ComposeStartOptions = ComposeGlobalOptions & ComposeServiceTail;

export type ComposeStopOptions = ComposeGlobalOptions & ComposeServiceTail;

export type ComposeUpOptions = ComposeGlobalOptions & ComposeUpTail;

export interface ComposeUpTail {
  detach?: boolean | null;
}

export interface ConnectNetworkConfig {
  container: string;
  endpoint_config?: EndpointConfig | null;
}

export interface ContainerConfig {
  Hostname?: string;
  Domainname?: string;
  User?: string;
  AttachStdin?: boolean;
  AttachStdout?: boolean;
  AttachStderr?: boolean;
  ExposedPorts?: Record<string, Record<string, unknown>>;
  Tty?: boolean;
  OpenStdin?: boolean;
  StdinOnce?: boolean;
  Env?: string[];
  Cmd?: string[];
  Healthcheck?: HealthConfig;
  ArgsEscaped?: boolean;
  Image?: string;
  Volumes?: Record<string, Record<string, unknown>>;
  WorkingDir?: string;
  Entrypoint?: string[];
  NetworkDisabled?: boolean;
  MacAddress?: string;
  OnBuild?: string[];
  Labels?: Record<string, string>;
  StopSignal?: string;
  StopTimeout?: number;
  Shell?: string[];
}

export interface ContainerConfigInput {
  Hostname?: string | null;
  Domainname?: string | null;
  User?: string | null;
  AttachStdin?: boolean | null;
  AttachStdout?: boolean | null;
  AttachStderr?: boolean | null;
  ExposedPorts?: Record<string, Record<string, unknown>> | null;
  Tty?: boolean | null;
  OpenStdin?: boolean | null;
  StdinOnce?: boolean | null;
  Env?: string[] | null;
  Cmd?: string[] | null;
  Healthcheck?: HealthConfigInput | null;
  ArgsEscaped?: boolean | null;
  Image?: string | null;
  Volumes?: Record<string, Record<string, unknown>> | null;
  WorkingDir?: string | null;
  Entrypoint?: string[] | null;
  NetworkDisabled?: boolean | null;
  MacAddress?: string | null;
  OnBuild?: string[] | null;
  Labels?: Record<string, string> | null;
  StopSignal?: string | null;
  StopTimeout?: number | null;
  Shell?: string[] | null;
}

export interface ContainerCounts {
  total: number;
  running: number;
}

export type ContainerCreateBody = ContainerConfigInput & ContainerCreateTargets;

export interface ContainerCreateResponse {
  Id?: string;
  Warnings?: string[];
}

export interface ContainerCreateTargets {
  HostConfig?: HostConfigInput | null;
  NetworkingConfig?: NetworkingConfig | null;
}

export interface ContainerInspectResponse {
  Id?: string;
  Created?: string;
  Path?: string;
  Args?: string[];
  State?: ContainerState;
  Image?: string;
  ResolvConfPath?: string;
  HostnamePath?: string;
  HostsPath?: string;
  LogPath?: string;
  Name?: string;
  RestartCount?: number;
  Driver?: string;
  Platform?: string;
  MountLabel?: string;
  ProcessLabel?: string;
  AppArmorProfile?: string;
  ExecIDs?: string[];
  HostConfig?: HostConfig;
  GraphDriver?: DriverData;
  SizeRw?: number;
  SizeRootFs?: number;
  Mounts?: MountPoint[];
  Config?: ContainerConfig;
  NetworkSettings?: NetworkSettings;
}

export interface ContainerState {
  Status?: string;
  Running?: boolean;
  Paused?: boolean;
  Restarting?: boolean;
  OOMKilled?: boolean;
  Dead?: boolean;
  Pid?: number;
  ExitCode?: number;
  Error?: string;
  StartedAt?: string;
  FinishedAt?: string;
  Health?: Health;
}

export interface ContainerStatsSummary {
  id: string;
  name: string;
  cpu_percent: number;
  memory_usage: number;
  memory_limit: number;
  memory_percent: number;
  network_rx: number;
  network_tx: number;
  block_read: number;
  block_write: number;
}

export interface ContainerSummary {
  Id?: string;
  Names?: string[];
  Image?: string;
  ImageID?: string;
  Command?: string;
  Created?: number;
  Ports?: Port[];
  SizeRw?: number;
  SizeRootFs?: number;
  Labels?: Record<string, string>;
  State?: string;
  Status?: string;
  HostConfig?: ContainerSummaryHostConfig;
  NetworkSettings?: ContainerSummaryNetworkSettings;
  Mounts?: MountPoint[];
}

export interface ContainerSummaryHostConfig {
  NetworkMode?: string;
  Annotations?: Record<string, string>;
}

export interface ContainerSummaryNetworkSettings {
  Networks?: Record<string, EndpointSettings>;
}

export interface ContainerdInfo {
  Address?: string;
  Namespaces?: ContainerdNamespaces;
}

export interface ContainerdNamespaces {
  Containers?: string;
  Plugins?: string;
}

export interface CreateContainerParams {
  name: string;
  platform?: string | null;
}

export interface CreateNetworkConfig {
  name: string;
  driver?: string | null;
  internal?: boolean | null;
  attachable?: boolean | null;
  ingress?: boolean | null;
  enable_ipv6?: boolean | null;
  ipam?: IpamConfig | null;
  options?: Record<string, string> | null;
  labels?: Record<string, string> | null;
}

export interface CreateVolumeConfig {
  name: string;
  driver?: string | null;
  driver_opts?: Record<string, string> | null;
  labels?: Record<string, string> | null;
}

export interface DaemonConfigFile {
  config: unknown;
  raw: string | null;
  corrupt: boolean;
}

export type DaemonHealthReason =
  | "pingFailed"
  | "dockerInfoFailed"
  | "processMissing"
  | "timeout"
  | "vmStopped";

export interface DaemonStatus {
  dockerdRunning: boolean;
  socatRunning: boolean;
  port: number | null;
  healthy: boolean;
  healthReason: DaemonHealthReason | null;
  daemonState: string;
}

export type DetectedRuntimeKind =
  | "docker"
  | "podman"
  | "compatible"
  | "unknown";

export interface DeviceMapping {
  PathOnHost?: string;
  PathInContainer?: string;
  CgroupPermissions?: string;
}

export interface DeviceMappingInput {
  PathOnHost?: string | null;
  PathInContainer?: string | null;
  CgroupPermissions?: string | null;
}

export interface DeviceRequest {
  Driver?: string;
  Count?: number;
  DeviceIDs?: string[];
  Capabilities?: string[][];
  Options?: Record<string, string>;
}

export interface DeviceRequestInput {
  Driver?: string | null;
  Count?: number | null;
  DeviceIDs?: string[] | null;
  Capabilities?: string[][] | null;
  Options?: Record<string, string> | null;
}

export interface DisconnectNetworkConfig {
  container: string;
  force?: boolean | null;
}

export interface DiscreteResourceSpec {
  Kind?: string;
  Value?: number;
}

export interface DistributionDescriptor {
  mediaType?: string;
  digest?: string;
  size?: number;
}

export interface DistributionInspect {
  Descriptor?: DistributionDescriptor;
  Platforms?: DistributionPlatform[];
}

export interface DistributionPlatform {
  architecture?: string;
  os?: string;
  "os.version"?: string;
  "os.features"?: string[];
  variant?: string;
}

export interface DriverData {
  Name?: string;
  Data?: Record<string, string>;
}

export interface EndpointConfig {
  ipam_config?: EndpointIpamArgs | null;
  links?: string[] | null;
  aliases?: string[] | null;
  network_id?: string | null;
  endpoint_id?: string | null;
  gateway?: string | null;
  ip_address?: string | null;
  ip_prefix_len?: number | null;
  ipv6_gateway?: string | null;
  global_ipv6_address?: string | null;
  global_ipv6_prefix_len?: number | null;
  mac_address?: string | null;
  driver_opts?: Record<string, string> | null;
}

export interface EndpointIpamArgs {
  ipv4_address?: string | null;
  ipv6_address?: string | null;
  link_local_ips?: string[] | null;
}

export interface EndpointIpamConfig {
  IPv4Address?: string;
  IPv6Address?: string;
  LinkLocalIPs?: string[];
}

export interface EndpointIpamConfigInput {
  IPv4Address?: string | null;
  IPv6Address?: string | null;
  LinkLocalIPs?: string[] | null;
}

export interface EndpointSettings {
  IPAMConfig?: EndpointIpamConfig;
  Links?: string[];
  MacAddress?: string;
  Aliases?: string[];
  DriverOpts?: Record<string, string>;
  NetworkID?: string;
  EndpointID?: string;
  Gateway?: string;
  IPAddress?: string;
  IPPrefixLen?: number;
  IPv6Gateway?: string;
  GlobalIPv6Address?: string;
  GlobalIPv6PrefixLen?: number;
  DNSNames?: string[];
}

export interface EndpointSettingsInput {
  IPAMConfig?: EndpointIpamConfigInput | null;
  Links?: string[] | null;
  MacAddress?: string | null;
  Aliases?: string[] | null;
  DriverOpts?: Record<string, string> | null;
  NetworkID?: string | null;
  EndpointID?: string | null;
  Gateway?: string | null;
  IPAddress?: string | null;
  IPPrefixLen?: number | null;
  IPv6Gateway?: string | null;
  GlobalIPv6Address?: string | null;
  GlobalIPv6PrefixLen?: number | null;
  DNSNames?: string[] | null;
}

export interface EventActor {
  ID?: string;
  Attributes?: Record<string, string>;
}

export interface EventFilterOptions {
  types?: string[] | null;
  actions?: string[] | null;
  containers?: string[] | null;
  images?: string[] | null;
  since?: number | null;
  until?: number | null;
}

export interface EventMessage {
  Type?: EventType;
  Action?: string;
  Actor?: EventActor;
  scope?: EventScope;
  time?: number;
  timeNano?: number;
}

export interface EventPage {
  events: EventMessage[];
  totalCount: number;
  hasMore: boolean;
}

export type EventScope =
  | ""
  | "local"
  | "swarm";

export interface EventStorageStats {
  fileSize: number;
  eventCount: number;
  filePath: string;
}

export type EventType =
  | ""
  | "builder"
  | "config"
  | "container"
  | "daemon"
  | "image"
  | "network"
  | "node"
  | "plugin"
  | "secret"
  | "service"
  | "volume";

export interface ExportImageOptions {
  save_path: string;
}

export interface ExportImageResult {
  success: boolean;
  message: string;
  file_path: string | null;
}

export interface ExportOption {
  format: string;
  filter?: FilterState | null;
  since?: string | null;
  until?: string | null;
  tail?: string | null;
  include_ansi?: boolean | null;
}

export interface FileDownload {
  data: number[];
  mode: number;
}

export interface FileEntry {
  name: string;
  is_dir: boolean;
  size: number;
  permissions: string;
  symlink: string | null;
}

export interface FileListResult {
  files: FileEntry[];
  total: number;
  has_more: boolean;
}

export interface FilterState {
  keyword: string;
  case_sensitive: boolean;
  use_regex: boolean;
}

export type ForwardType =
  | { type: "local"; data: LocalForwardData | null }
  | { type: "remote"; data: RemoteClientConfig }
  | { type: "tcp"; data: TcpForwardData }
  | { type: "wsl2"; data: Wsl2ForwardData };

export interface GenericResource {
  NamedResourceSpec?: NamedResourceSpec;
  DiscreteResourceSpec?: DiscreteResourceSpec;
}

export interface Health {
  Status?: string;
  FailingStreak?: number;
  Log?: HealthcheckResult[];
}

export interface HealthConfig {
  Test?: string[];
  Interval?: number;
  Timeout?: number;
  Retries?: number;
  StartPeriod?: number;
  StartInterval?: number;
}

export interface HealthConfigInput {
  Test?: string[] | null;
  Interval?: number | null;
  Timeout?: number | null;
  Retries?: number | null;
  StartPeriod?: number | null;
  StartInterval?: number | null;
}

export interface HealthcheckResult {
  Start?: string;
  End?: string;
  ExitCode?: number;
  Output?: string;
}

export interface HelmChartInfo {
  name: string;
  version: string;
  appVersion: string;
  description: string;
}

export interface HelmInstalled {
  version: string;
}

export interface HelmReleaseDetail {
  name: string;
  namespace: string;
  revision: number;
  status: string;
  chart: string;
  chartName: string;
  chartVersion: string;
  appVersion: string;
  updated: string;
  notes: string | null;
  values: string;
  manifest: string;
}

export interface HelmReleaseHistoryEntry {
  revision: number;
  status: string;
  chart: string;
  appVersion: string;
  updated: string;
  description: string | null;
}

export interface HelmReleaseInfo {
  name: string;
  namespace: string;
  revision: number;
  status: string;
  chart: string;
  chartName: string;
  chartVersion: string;
  appVersion: string;
  updated: string;
}

export interface HelmRepoRow {
  name: string;
  url: string;
}

export type HelmStatus =
  | { type: "installed"; data: HelmInstalled }
  | { type: "notInstalled" };

export interface HistoryResponseItem {
  Id?: string;
  Created?: number;
  CreatedBy?: string;
  Tags?: string[];
  Size?: number;
  Comment?: string;
}

export type HostConfig = HostConfigResources & HostConfigSettings;

export type HostConfigInput = HostConfigResourcesInput & HostConfigSettingsInput;

export interface HostConfigResources {
  CpuShares?: number;
  Memory?: number;
  CgroupParent?: string;
  BlkioWeight?: number;
  BlkioWeightDevice?: WeightDevice[];
  BlkioDeviceReadBps?: ThrottleDevice[];
  BlkioDeviceWriteBps?: ThrottleDevice[];
  BlkioDeviceReadIOps?: ThrottleDevice[];
  BlkioDeviceWriteIOps?: ThrottleDevice[];
  CpuPeriod?: number;
  CpuQuota?: number;
  CpuRealtimePeriod?: number;
  CpuRealtimeRuntime?: number;
  CpusetCpus?: string;
  CpusetMems?: string;
  Devices?: DeviceMapping[];
  DeviceCgroupRules?: string[];
  DeviceRequests?: DeviceRequest[];
  KernelMemoryTCP?: number;
  MemoryReservation?: number;
  MemorySwap?: number;
  MemorySwappiness?: number;
  NanoCpus?: number;
  OomKillDisable?: boolean;
  Init?: boolean;
  PidsLimit?: number;
  Ulimits?: Ulimit[];
  CpuCount?: number;
  CpuPercent?: number;
  IOMaximumIOps?: number;
  IOMaximumBandwidth?: number;
}

export interface HostConfigResourcesInput {
  CpuShares?: number | null;
  Memory?: number | null;
  CgroupParent?: string | null;
  BlkioWeight?: number | null;
  BlkioWeightDevice?: WeightDeviceInput[] | null;
  BlkioDeviceReadBps?: ThrottleDeviceInput[] | null;
  BlkioDeviceWriteBps?: ThrottleDeviceInput[] | null;
  BlkioDeviceReadIOps?: ThrottleDeviceInput[] | null;
  BlkioDeviceWriteIOps?: ThrottleDeviceInput[] | null;
  CpuPeriod?: number | null;
  CpuQuota?: number | null;
  CpuRealtimePeriod?: number | null;
  CpuRealtimeRuntime?: number | null;
  CpusetCpus?: string | null;
  CpusetMems?: string | null;
  Devices?: DeviceMappingInput[] | null;
  DeviceCgroupRules?: string[] | null;
  DeviceRequests?: DeviceRequestInput[] | null;
  KernelMemoryTCP?: number | null;
  MemoryReservation?: number | null;
  MemorySwap?: number | null;
  MemorySwappiness?: number | null;
  NanoCpus?: number | null;
  OomKillDisable?: boolean | null;
  Init?: boolean | null;
  PidsLimit?: number | null;
  Ulimits?: UlimitInput[] | null;
  CpuCount?: number | null;
  CpuPercent?: number | null;
  IOMaximumIOps?: number | null;
  IOMaximumBandwidth?: number | null;
}

export interface HostConfigSettings {
  Binds?: string[];
  ContainerIDFile?: string;
  LogConfig?: LogConfig;
  NetworkMode?: string;
  PortBindings?: Record<string, PortBinding[] | null>;
  RestartPolicy?: RestartPolicy;
  AutoRemove?: boolean;
  VolumeDriver?: string;
  VolumesFrom?: string[];
  Mounts?: Mount[];
  ConsoleSize?: number[];
  Annotations?: Record<string, string>;
  CapAdd?: string[];
  CapDrop?: string[];
  CgroupnsMode?: string;
  Dns?: string[];
  DnsOptions?: string[];
  DnsSearch?: string[];
  ExtraHosts?: string[];
  GroupAdd?: string[];
  IpcMode?: string;
  Cgroup?: string;
  Links?: string[];
  OomScoreAdj?: number;
  PidMode?: string;
  Privileged?: boolean;
  PublishAllPorts?: boolean;
  ReadonlyRootfs?: boolean;
  SecurityOpt?: string[];
  StorageOpt?: Record<string, string>;
  Tmpfs?: Record<string, string>;
  UTSMode?: string;
  UsernsMode?: string;
  ShmSize?: number;
  Sysctls?: Record<string, string>;
  Runtime?: string;
  Isolation?: string;
  MaskedPaths?: string[];
  ReadonlyPaths?: string[];
}

export interface HostConfigSettingsInput {
  Binds?: string[] | null;
  ContainerIDFile?: string | null;
  LogConfig?: LogConfigInput | null;
  NetworkMode?: string | null;
  PortBindings?: Record<string, PortBindingInput[] | null> | null;
  RestartPolicy?: RestartPolicyInput | null;
  AutoRemove?: boolean | null;
  VolumeDriver?: string | null;
  VolumesFrom?: string[] | null;
  Mounts?: MountInput[] | null;
  ConsoleSize?: number[] | null;
  Annotations?: Record<string, string> | null;
  CapAdd?: string[] | null;
  CapDrop?: string[] | null;
  CgroupnsMode?: string | null;
  Dns?: string[] | null;
  DnsOptions?: string[] | null;
  DnsSearch?: string[] | null;
  ExtraHosts?: string[] | null;
  GroupAdd?: string[] | null;
  IpcMode?: string | null;
  Cgroup?: string | null;
  Links?: string[] | null;
  OomScoreAdj?: number | null;
  PidMode?: string | null;
  Privileged?: boolean | null;
  PublishAllPorts?: boolean | null;
  ReadonlyRootfs?: boolean | null;
  SecurityOpt?: string[] | null;
  StorageOpt?: Record<string, string> | null;
  Tmpfs?: Record<string, string> | null;
  UTSMode?: string | null;
  UsernsMode?: string | null;
  ShmSize?: number | null;
  Sysctls?: Record<string, string> | null;
  Runtime?: string | null;
  Isolation?: string | null;
  MaskedPaths?: string[] | null;
  ReadonlyPaths?: string[] | null;
}

export interface HubImageDetail {
  name: string | null;
  namespace: string | null;
  description: string | null;
  full_description: string | null;
  star_count: number | null;
  pull_count: number | null;
  last_updated: string | null;
  is_private: boolean | null;
}

export interface HubSearchResponse {
  results: HubSearchResult[];
  count: number | null;
  next: string | null;
  previous: string | null;
}

export interface HubSearchResult {
  repo_name: string | null;
  short_description: string | null;
  star_count: number | null;
  pull_count: number | null;
  is_official: boolean | null;
  is_automated: boolean | null;
}

export interface HubTag {
  name: string | null;
  digest: string | null;
  full_size: number | null;
  last_updated: string | null;
  images: HubTagImage[] | null;
}

export interface HubTagImage {
  architecture: string | null;
  os: string | null;
  size: number | null;
}

export interface HubTagsResponse {
  results: HubTag[];
  count: number | null;
  next: string | null;
  previous: string | null;
}

export interface IdResponse {
  Id?: string;
}

export interface ImageInspect {
  Id?: string;
  RepoTags?: string[];
  RepoDigests?: string[];
  Parent?: string;
  Comment?: string;
  Created?: string;
  DockerVersion?: string;
  Author?: string;
  Config?: unknown;
  Architecture?: string;
  Variant?: string;
  Os?: string;
  OsVersion?: string;
  Size?: number;
  VirtualSize?: number;
  GraphDriver?: unknown;
  RootFS?: unknown;
  Metadata?: unknown;
}

export interface ImagePruneResult {
  images_deleted: string[];
  space_reclaimed: number;
}

export interface ImageSearchResponseItem {
  description?: string;
  is_official?: boolean;
  is_automated?: boolean;
  name?: string;
  star_count?: number;
}

export interface ImageStats {
  total: number;
  size: number;
  in_use: number;
}

export interface ImageSummary {
  Id?: string;
  ParentId?: string;
  RepoTags?: string[];
  RepoDigests?: string[];
  Created?: number;
  Size?: number;
  SharedSize?: number;
  VirtualSize?: number;
  Labels?: Record<string, string>;
  Containers?: number;
  Manifests?: unknown;
}

export interface ImportImageOptions {
  quiet?: boolean | null;
}

export interface IndexInfo {
  Name?: string;
  Mirrors?: string[];
  Secure?: boolean;
  Official?: boolean;
}

export interface Ipam {
  Driver?: string;
  Config?: IpamPool[];
  Options?: Record<string, string>;
}

export interface IpamConfig {
  driver?: string | null;
  config?: IpamConfigEntry[] | null;
  options?: Record<string, string> | null;
}

export interface IpamConfigEntry {
  subnet?: string | null;
  ip_range?: string | null;
  gateway?: string | null;
  aux_address?: Record<string, string> | null;
}

export interface IpamPool {
  Subnet?: string;
  IPRange?: string;
  Gateway?: string;
  AuxiliaryAddresses?: Record<string, string>;
}

export interface K3dClusterConfig {
  name?: string | null;
  servers?: number | null;
  agents?: number | null;
  image?: string | null;
  portMappings?: K3dPortMapping[] | null;
  enableRegistry?: boolean | null;
  registryPort?: number | null;
  volumes?: K3dVolumeMount[] | null;
  envVars?: Record<string, string> | null;
  network?: string | null;
  kubeApiPort?: number | null;
  noLb?: boolean | null;
  timeout?: string | null;
}

export interface K3dInstalled {
  version: string;
  source: K3dSource;
}

export interface K3dPortMapping {
  host: number;
  container: number;
  protocol?: string | null;
}

export type K3dSource =
  | "managed"
  | "system";

export type K3dStatus =
  | { type: "installed"; data: K3dInstalled }
  | { type: "notInstalled" }
  | { type: "versionTooOld"; data: K3dTooOld };

export interface K3dTooOld {
  version: string;
  source: K3dSource;
}

export interface K3dUpdateInfo {
  currentVersion: string;
  latestVersion: string;
  hasUpdate: boolean;
}

export interface K3dVolumeMount {
  source: string;
  destination: string;
}

export interface K8sApiResourceInfo {
  name: string;
  kind: string;
  apiVersion: string;
  namespaced: boolean;
  group: string;
  verbs: string[];
}

export interface K8sApplyResult {
  success: boolean;
  conflict: boolean;
  message: string;
  resourceVersion: string | null;
}

export interface K8sClusterInfo {
  id: string;
  name: string;
  clusterType: string;
  status: string;
  context: string;
}

export interface K8sCondition {
  conditionType: string;
  status: string;
  reason: string | null;
  message: string | null;
  lastTransition: string | null;
}

export interface K8sConfigMapDetail {
  name: string;
  namespace: string;
  labels: Record<string, string>;
  annotations: Record<string, string>;
  data: Record<string, string>;
  uid: string;
  resourceVersion: string;
  creationTimestamp: string | null;
}

export interface K8sConfigMapInfo {
  name: string;
  namespace: string;
  dataCount: number;
  age: string;
}

export interface K8sContainerDetail {
  name: string;
  image: string;
  ready: boolean;
  restartCount: number;
  state: string;
  stateDetail: string | null;
  ports: K8sContainerPort[];
  envCount: number;
  mounts: string[];
  resources: K8sContainerResources | null;
}

export interface K8sContainerInfo {
  name: string;
  image: string;
  ready: boolean;
  restartCount: number;
  state: string;
}

export interface K8sContainerPort {
  name: string | null;
  containerPort: number;
  protocol: string | null;
  hostPort: number | null;
}

export interface K8sContainerResources {
  cpuRequest: string | null;
  cpuLimit: string | null;
  memoryRequest: string | null;
  memoryLimit: string | null;
}

export interface K8sCrdInfo {
  name: string;
  group: string;
  kind: string;
  plural: string;
  scope: string;
  versions: string[];
  storageVersion: string | null;
  apiVersion: string;
  verbs: string[];
  createdAt: string | null;
}

export interface K8sCronJobDetail {
  name: string;
  namespace: string;
  schedule: string;
  suspend: boolean;
  concurrencyPolicy: string;
  successfulJobsHistoryLimit: number;
  failedJobsHistoryLimit: number;
  lastSchedule: string | null;
  active: number;
  labels: Record<string, string>;
  annotations: Record<string, string>;
  recentJobs: K8sJobInfo[];
  events: K8sEventInfo[];
  createdAt: string | null;
  age: string;
}

export interface K8sCronJobInfo {
  name: string;
  namespace: string;
  schedule: string;
  suspend: boolean;
  lastSchedule: string | null;
  active: number;
  age: string;
}

export interface K8sDaemonSetDetail {
  name: string;
  namespace: string;
  desired: number;
  current: number;
  ready: number;
  updateStrategy: string;
  nodeSelector: string | null;
  tolerations: string[];
  labels: Record<string, string>;
  annotations: Record<string, string>;
  podTemplate: K8sPodTemplateInfo;
  pods: K8sPodInfo[];
  events: K8sEventInfo[];
  createdAt: string | null;
  age: string;
}

export interface K8sDaemonSetInfo {
  name: string;
  namespace: string;
  desired: number;
  current: number;
  ready: number;
  nodeSelector: string | null;
  age: string;
}

export interface K8sDebugContainerPort {
  containerName: string;
  port: number;
  protocol: string;
  name: string | null;
}

export interface K8sDebugPreset {
  name: string;
  debugPort: number;
  protocol: string;
  vscodeType: string;
  remoteRoot: string;
}

export interface K8sDebugSession {
  sessionId: string;
  podName: string;
  container: string;
  namespace: string;
  clusterId: string;
  preset: K8sDebugPreset;
  localPort: number;
  remotePort: number;
  forwardId: string;
  status: string;
  launchConfig: string;
}

export interface K8sDeploymentInfo {
  name: string;
  namespace: string;
  ready: string;
  upToDate: number;
  available: number;
  age: string;
  strategy: string;
  containerPorts: K8sContainerPort[];
}

export interface K8sDnsRecord {
  forwardId: string;
  targetName: string;
  targetType: string;
  namespace: string;
  domain: string;
  localPort: number;
}

export interface K8sDnsStatus {
  running: boolean;
  port: number;
  suffix: string;
  records: K8sDnsRecord[];
}

export interface K8sEndpointAddress {
  ip: string;
  ports: K8sPortInfo[];
  targetRef: string | null;
  ready: boolean;
}

export interface K8sEndpointInfo {
  name: string;
  namespace: string;
  serviceName: string | null;
  addresses: K8sEndpointAddress[];
  age: string;
}

export interface K8sEventInfo {
  reason: string | null;
  message: string | null;
  eventType: string | null;
  involvedObject: string;
  firstTimestamp: string | null;
  lastTimestamp: string | null;
  count: number | null;
}

export interface K8sExportPodLogsOption {
  format: string;
  filter?: FilterState | null;
  since?: string | null;
  tail?: string | null;
  container?: string | null;
  previous?: boolean | null;
}

export interface K8sIngressDetail {
  name: string;
  namespace: string;
  class: string | null;
  rules: K8sIngressRule[];
  tls: K8sIngressTls[];
  defaultBackend: string | null;
  labels: Record<string, string>;
  annotations: Record<string, string>;
  events: K8sEventInfo[];
  createdAt: string | null;
  age: string;
}

export interface K8sIngressInfo {
  name: string;
  namespace: string;
  class: string | null;
  hosts: string[];
  address: string;
  ports: string;
  age: string;
}

export interface K8sIngressPath {
  path: string;
  pathType: string;
  serviceName: string;
  servicePort: string;
}

export interface K8sIngressRule {
  host: string | null;
  paths: K8sIngressPath[];
}

export interface K8sIngressTls {
  hosts: string[];
  secretName: string | null;
}

export interface K8sJobDetail {
  name: string;
  namespace: string;
  completions: string;
  parallelism: number;
  backoffLimit: number;
  duration: string | null;
  status: string;
  labels: Record<string, string>;
  annotations: Record<string, string>;
  podTemplate: K8sPodTemplateInfo;
  pods: K8sPodInfo[];
  events: K8sEventInfo[];
  createdAt: string | null;
  age: string;
}

export interface K8sJobInfo {
  name: string;
  namespace: string;
  completions: string;
  duration: string | null;
  status: string;
  age: string;
}

export interface K8sLogStreamOption {
  previous?: boolean | null;
  follow?: boolean | null;
  container?: string | null;
  tailLines?: number | null;
  sinceTime?: string | null;
  tail_lines?: number | null;
  since_time?: string | null;
}

export interface K8sNetworkPolicyInfo {
  name: string;
  namespace: string;
  podSelector: string;
  policyTypes: string[];
  age: string;
  ingressRules: K8sNetworkPolicyRule[];
  egressRules: K8sNetworkPolicyRule[];
}

export interface K8sNetworkPolicyRule {
  peers: string[];
  ports: string[];
}

export interface K8sNodeInfo {
  name: string;
  status: string;
  roles: string[];
  version: string;
  os: string;
  architecture: string;
}

export interface K8sOverview {
  nodes: K8sNodeInfo[];
  podCount: K8sPodCounts;
  deploymentCount: K8sPodCounts;
  serviceCount: number;
  namespaceCount: number;
  recentEvents: K8sEventInfo[];
}

export interface K8sPodCounts {
  total: number;
  running: number;
  pending: number;
  failed: number;
}

export interface K8sPodDetail {
  name: string;
  namespace: string;
  node: string | null;
  status: string;
  ip: string | null;
  qosClass: string | null;
  serviceAccount: string | null;
  labels: Record<string, string>;
  annotations: Record<string, string>;
  containers: K8sContainerDetail[];
  conditions: K8sCondition[];
  volumes: K8sPodVolume[];
  events: K8sEventInfo[];
  createdAt: string | null;
}

export interface K8sPodInfo {
  name: string;
  namespace: string;
  status: string;
  ready: string;
  restarts: number;
  age: string;
  ip: string | null;
  node: string | null;
  containers: K8sContainerInfo[];
}

export interface K8sPodTemplateInfo {
  containers: K8sTemplateContainer[];
  labels: Record<string, string>;
}

export interface K8sPodVolume {
  name: string;
  volumeType: string;
  source: string | null;
}

export interface K8sPolicyRule {
  apiGroups: string[];
  resources: string[];
  verbs: string[];
  resourceNames: string[];
}

export interface K8sPortForwardInfo {
  id: string;
  clusterId: string;
  namespace: string;
  podName: string;
  localPort: number;
  remotePort: number;
  resolvedPort: number;
  status: string;
  targetType: string;
  targetName: string;
  labelSelector: string | null;
  reconnectAttempts: number | null;
}

export interface K8sPortInfo {
  name: string | null;
  port: number;
  protocol: string;
}

export interface K8sPvcInfo {
  name: string;
  namespace: string;
  status: string;
  volume: string | null;
  capacity: string | null;
  accessModes: string[];
  storageClass: string | null;
  volumeMode: string | null;
  labels: Record<string, string>;
  age: string;
}

export interface K8sReplicaSetInfo {
  name: string;
  namespace: string;
  desired: number;
  current: number;
  ready: number;
  owner: string | null;
  age: string;
  podTemplate: K8sPodTemplateInfo;
}

export interface K8sResourceRef {
  name: string;
  namespace: string | null;
}

export interface K8sRoleBindingDetail {
  name: string;
  namespace: string | null;
  roleRefKind: string;
  roleRefName: string;
  roleRefApiGroup: string;
  subjects: K8sSubject[];
}

export interface K8sRoleBindingInfo {
  name: string;
  namespace: string | null;
  roleRefKind: string;
  roleRefName: string;
  subjectsCount: number;
  age: string;
}

export interface K8sRoleInfo {
  name: string;
  namespace: string | null;
  rulesCount: number;
  age: string;
}

export interface K8sRoleRules {
  name: string;
  namespace: string | null;
  rules: K8sPolicyRule[];
}

export interface K8sSecretDetail {
  name: string;
  namespace: string;
  labels: Record<string, string>;
  annotations: Record<string, string>;
  type: string;
  data: Record<string, string>;
  binaryKeys: string[];
  uid: string;
  resourceVersion: string;
  creationTimestamp: string | null;
}

export interface K8sSecretInfo {
  name: string;
  namespace: string;
  type: string;
  dataCount: number;
  age: string;
}

export interface K8sServiceAccountInfo {
  name: string;
  namespace: string;
  secrets: string[];
  imagePullSecrets: string[];
  annotations: Record<string, string>;
  age: string;
}

export interface K8sServiceInfo {
  name: string;
  namespace: string;
  serviceType: string;
  clusterIp: string;
  ports: K8sServicePort[];
  age: string;
  hasSelector: boolean;
}

export interface K8sServicePort {
  name: string | null;
  protocol: string;
  port: number;
  targetPort: string;
  nodePort: number | null;
}

export interface K8sStatefulSetDetail {
  name: string;
  namespace: string;
  ready: string;
  age: string;
  images: string[];
  updateStrategy: string;
  serviceName: string | null;
  labels: Record<string, string>;
  annotations: Record<string, string>;
  podTemplate: K8sPodTemplateInfo;
  pods: K8sPodInfo[];
  events: K8sEventInfo[];
  createdAt: string | null;
}

export interface K8sStatefulSetInfo {
  name: string;
  namespace: string;
  ready: string;
  age: string;
  images: string[];
}

export interface K8sStorageClassInfo {
  name: string;
  provisioner: string;
  reclaimPolicy: string | null;
  volumeBindingMode: string | null;
  allowVolumeExpansion: boolean;
  isDefault: boolean;
  parameters: Record<string, string>;
  age: string;
}

export interface K8sSubject {
  kind: string;
  name: string;
  namespace: string | null;
  apiGroup: string | null;
}

export interface K8sTemplateContainer {
  name: string;
  image: string;
  ports: K8sContainerPort[];
}

export interface K8sTerminalClose {
  sessionId: string;
}

export type K8sTerminalEvent =
  | { event: "input"; data: K8sTerminalInput }
  | { event: "close"; data: K8sTerminalClose }
  | { event: "resize"; data: K8sTerminalResize };

export interface K8sTerminalInput {
  sessionId: string;
  data: number[];
}

export interface K8sTerminalResize {
  sessionId: string;
  cols: number;
  rows: number;
}

export interface ListContainersOptions {
  all?: boolean | null;
  limit?: number | null;
  size?: boolean | null;
  filters?: Record<string, string[]> | null;
}

export interface ListNetworkOptions {
  filters?: Record<string, string[]> | null;
}

export interface ListVolumeOptions {
  filters?: Record<string, string[]> | null;
}

export interface LoadEventsOptions {
  limit?: number | null;
  offset?: number | null;
  since?: number | null;
  until?: number | null;
  eventType?: string | null;
  action?: string | null;
}

export interface LocalForwardData {
  socketPath?: string | null;
  runtimePreference?: RuntimePreference;
}

export interface LogConfig {
  Type?: string;
  Config?: Record<string, string>;
}

export interface LogConfigInput {
  Type?: string | null;
  Config?: Record<string, string> | null;
}

export interface LogEntry {
  id: string;
  timestamp: string;
  stream: string;
  message: string;
}

export interface LogsOption {
  timestamps?: boolean | null;
  tail?: string | null;
  since?: string | null;
  until?: string | null;
  follow?: boolean | null;
}

export interface Mount {
  Target?: string;
  Source?: string;
  Type?: string;
  ReadOnly?: boolean;
  Consistency?: string;
  BindOptions?: MountBindOptions;
  VolumeOptions?: MountVolumeOptions;
  TmpfsOptions?: MountTmpfsOptions;
}

export interface MountBindOptions {
  Propagation?: string;
  NonRecursive?: boolean;
  CreateMountpoint?: boolean;
  ReadOnlyNonRecursive?: boolean;
  ReadOnlyForceRecursive?: boolean;
}

export interface MountBindOptionsInput {
  Propagation?: string | null;
  NonRecursive?: boolean | null;
  CreateMountpoint?: boolean | null;
  ReadOnlyNonRecursive?: boolean | null;
  ReadOnlyForceRecursive?: boolean | null;
}

export interface MountDriverConfig {
  Name?: string;
  Options?: Record<string, string>;
}

export interface MountDriverConfigInput {
  Name?: string | null;
  Options?: Record<string, string> | null;
}

export interface MountInput {
  Target?: string | null;
  Source?: string | null;
  Type?: string | null;
  ReadOnly?: boolean | null;
  Consistency?: string | null;
  BindOptions?: MountBindOptionsInput | null;
  VolumeOptions?: MountVolumeOptionsInput | null;
  TmpfsOptions?: MountTmpfsOptionsInput | null;
}

export interface MountPoint {
  Type?: string;
  Name?: string;
  Source?: string;
  Destination?: string;
  Driver?: string;
  Mode?: string;
  RW?: boolean;
  Propagation?: string;
}

export interface MountTmpfsOptions {
  SizeBytes?: number;
  Mode?: number;
  Options?: string[][];
}

export interface MountTmpfsOptionsInput {
  SizeBytes?: number | null;
  Mode?: number | null;
  Options?: string[][] | null;
}

export interface MountVolumeOptions {
  NoCopy?: boolean;
  Labels?: Record<string, string>;
  DriverConfig?: MountDriverConfig;
  Subpath?: string;
}

export interface MountVolumeOptionsInput {
  NoCopy?: boolean | null;
  Labels?: Record<string, string> | null;
  DriverConfig?: MountDriverConfigInput | null;
  Subpath?: string | null;
}

export interface NamedResourceSpec {
  Kind?: string;
  Value?: string;
}

export interface Network {
  Name?: string;
  Id?: string;
  Created?: string;
  Scope?: string;
  Driver?: string;
  EnableIPv4?: boolean;
  EnableIPv6?: boolean;
  IPAM?: Ipam;
  Internal?: boolean;
  Attachable?: boolean;
  Ingress?: boolean;
  ConfigFrom?: NetworkConfigFrom;
  ConfigOnly?: boolean;
  Containers?: Record<string, NetworkContainer>;
  Options?: Record<string, string>;
  Labels?: Record<string, string>;
  Peers?: NetworkPeer[];
}

export interface NetworkConfigFrom {
  Network?: string;
}

export interface NetworkContainer {
  Name?: string;
  EndpointID?: string;
  MacAddress?: string;
  IPv4Address?: string;
  IPv6Address?: string;
}

export interface NetworkCreateResponse {
  Id: string;
  Warning: string;
}

export interface NetworkMismatch {
  name: string;
  mismatched_fields: string[];
}

export interface NetworkPeer {
  Name?: string;
  IP?: string;
}

export interface NetworkSettings {
  Bridge?: string;
  SandboxID?: string;
  HairpinMode?: boolean;
  LinkLocalIPv6Address?: string;
  LinkLocalIPv6PrefixLen?: number;
  Ports?: Record<string, PortBinding[] | null>;
  SandboxKey?: string;
  SecondaryIPAddresses?: Address[];
  SecondaryIPv6Addresses?: Address[];
  EndpointID?: string;
  Gateway?: string;
  GlobalIPv6Address?: string;
  GlobalIPv6PrefixLen?: number;
  IPAddress?: string;
  IPPrefixLen?: number;
  IPv6Gateway?: string;
  MacAddress?: string;
  Networks?: Record<string, EndpointSettings>;
}

export interface NetworkingConfig {
  EndpointsConfig?: Record<string, EndpointSettingsInput> | null;
}

export interface OverviewStats {
  container: ContainerCounts;
  image: ImageStats;
}

export interface PeerNode {
  NodeID?: string;
  Addr?: string;
}

export interface PluginsInfo {
  Volume?: string[];
  Network?: string[];
  Authorization?: string[];
  Log?: string[];
}

export interface Port {
  IP?: string;
  PrivatePort?: number;
  PublicPort?: number;
  Type?: string;
}

export interface PortBinding {
  HostIp?: string;
  HostPort?: string;
}

export interface PortBindingInput {
  HostIp?: string | null;
  HostPort?: string | null;
}

export interface PortMapping {
  host_port: number;
  container_port: number;
}

export type ProbeTransport =
  | "socket"
  | "tcp";

export interface ProcessInfo {
  pid: string;
  user: string;
  time: string;
  command: string;
}

export interface PruneCount {
  count: number;
  spaceReclaimed: number;
}

export interface PruneImagesOptions {
  filters?: Record<string, string[]> | null;
}

export interface PruneOptions {
  containers?: boolean | null;
  images?: boolean | null;
  networks?: boolean | null;
  volumes?: boolean | null;
  buildCache?: boolean | null;
}

export interface PruneSummary {
  containers: PruneCount;
  images: PruneCount;
  networks: PruneCount;
  volumes: PruneCount;
  buildCache: PruneCount;
  totalReclaimed: number;
}

export interface PruneVolumeOptions {
  filters?: Record<string, string[]> | null;
}

export interface PullImageOptions {
  tag?: string | null;
}

export interface PullImageResult {
  cancelled: boolean;
}

export interface RegistryCredentialParams {
  username: string;
  credential: string;
  serveraddress: string;
}

export interface RegistryServiceConfig {
  AllowNondistributableArtifactsCIDRs?: string[];
  AllowNondistributableArtifactsHostnames?: string[];
  InsecureRegistryCIDRs?: string[];
  IndexConfigs?: Record<string, IndexInfo>;
  Mirrors?: string[];
}

export interface RegistryTestResult {
  success: boolean;
  message: string;
}

export interface RemoteClientConfig {
  username: string;
  address: string;
  port: number;
  auth: Authentication;
  socketPath?: string | null;
  socketPathExplicit?: boolean;
  runtimePreference?: RuntimePreference;
}

export interface RemoveContainerOptions {
  v: boolean;
  force: boolean;
  link?: boolean | null;
}

export interface RemoveImageOptions {
  force?: boolean | null;
  noprune?: boolean | null;
}

export interface RemoveVolumeConfig {
  force?: boolean | null;
}

export interface RestartPolicy {
  Name?: string;
  MaximumRetryCount?: number;
}

export interface RestartPolicyInput {
  Name?: string | null;
  MaximumRetryCount?: number | null;
}

export interface RestoreContainerOptions {
  container_name?: string | null;
  volume_strategy: VolumeConflictStrategy;
  port_bindings?: PortMapping[] | null;
}

export interface RestorePreview {
  manifest: BackupManifest;
  bind_mounts: string[];
  network_warnings: NetworkMismatch[];
  container_name_conflict: boolean;
  suggested_name: string;
  volume_conflicts: string[];
  port_bindings: PortMapping[];
  port_conflicts: number[];
  host_access_settings: string[];
  image_conflict: boolean;
}

export interface RuntimeContext {
  preference: RuntimePreference;
  detectedKind: DetectedRuntimeKind;
  composeSupported: boolean;
  composeDisabledReason: string | null;
}

export interface RuntimeInfo {
  path?: string;
  runtimeArgs?: string[];
  status?: Record<string, string>;
}

export type RuntimePreference =
  | "auto"
  | "docker"
  | "podman";

export interface RuntimeProbeResult {
  reachable: boolean;
  transport: ProbeTransport;
  resolvedEndpoint: string;
  context: RuntimeContext;
}

export interface SwarmInfo {
  NodeID?: string;
  NodeAddr?: string;
  LocalNodeState?: string;
  ControlAvailable?: boolean;
  Error?: string;
  RemoteManagers?: PeerNode[];
  Nodes?: number;
  Managers?: number;
  Cluster?: unknown;
}

export interface SystemDfBuildCache {
  id: string;
  type: string;
  size: number;
  inUse: boolean;
  shared: boolean;
  createdAt: string;
}

export interface SystemDfContainer {
  id: string;
  names: string[];
  image: string;
  sizeRw: number;
  sizeRootFs: number;
  state: string;
}

export interface SystemDfImage {
  id: string;
  repository: string;
  tag: string;
  size: number;
  sharedSize: number;
  uniqueSize: number;
  containers: number;
}

export interface SystemDfSummary {
  images: SystemDfImage[];
  containers: SystemDfContainer[];
  volumes: SystemDfVolume[];
  buildCache: SystemDfBuildCache[];
}

export interface SystemDfVolume {
  name: string;
  driver: string;
  size: number;
  refCount: number;
}

export interface SystemInfo {
  ID?: string;
  Containers?: number;
  ContainersRunning?: number;
  ContainersPaused?: number;
  ContainersStopped?: number;
  Images?: number;
  Driver?: string;
  DriverStatus?: string[][];
  DockerRootDir?: string;
  Plugins?: PluginsInfo;
  MemoryLimit?: boolean;
  SwapLimit?: boolean;
  KernelMemoryTCP?: boolean;
  CpuCfsPeriod?: boolean;
  CpuCfsQuota?: boolean;
  CPUShares?: boolean;
  CPUSet?: boolean;
  PidsLimit?: boolean;
  OomKillDisable?: boolean;
  IPv4Forwarding?: boolean;
  BridgeNfIptables?: boolean;
  BridgeNfIp6tables?: boolean;
  Debug?: boolean;
  NFd?: number;
  NGoroutines?: number;
  SystemTime?: string;
  LoggingDriver?: string;
  CgroupDriver?: string;
  CgroupVersion?: string;
  NEventsListener?: number;
  KernelVersion?: string;
  OperatingSystem?: string;
  OSVersion?: string;
  OSType?: string;
  Architecture?: string;
  NCPU?: number;
  MemTotal?: number;
  IndexServerAddress?: string;
  RegistryConfig?: RegistryServiceConfig;
  GenericResources?: GenericResource[];
  HttpProxy?: string;
  HttpsProxy?: string;
  NoProxy?: string;
  Name?: string;
  Labels?: string[];
  ExperimentalBuild?: boolean;
  ServerVersion?: string;
  Runtimes?: Record<string, RuntimeInfo>;
  DefaultRuntime?: string;
  Swarm?: SwarmInfo;
  LiveRestoreEnabled?: boolean;
  Isolation?: string;
  InitBinary?: string;
  ContainerdCommit?: Commit;
  RuncCommit?: Commit;
  InitCommit?: Commit;
  SecurityOptions?: string[];
  ProductLicense?: string;
  DefaultAddressPools?: AddressPool[];
  Warnings?: string[];
  CDISpecDirs?: string[];
  Containerd?: ContainerdInfo;
}

export interface TagImageOptions {
  repo: string;
  tag?: string | null;
}

export interface TcpForwardData {
  address: string;
  runtimePreference?: RuntimePreference;
}

export interface TerminalClose {
  id: string;
}

export type TerminalEvent =
  | { event: "input"; data: TerminalInput }
  | { event: "close"; data: TerminalClose };

export interface TerminalInput {
  id: string;
  data: number[];
}

export interface ThrottleDevice {
  Path?: string;
  Rate?: number;
}

export interface ThrottleDeviceInput {
  Path?: string | null;
  Rate?: number | null;
}

export interface TrayContainerInfo {
  id: string;
  name: string;
}

export interface TrayHostInfo {
  id: string;
  name: string;
}

export interface TrayMenuData {
  containers: TrayContainerInfo[];
  runningCount: number;
  totalCount: number;
  cpuUsage: string;
  memoryUsage: string;
  hosts: TrayHostInfo[];
  activeHostId: string;
  activeHostName: string;
  language: string;
  connected: boolean;
  trayStyle: string;
}

export interface TrivyStatus {
  installed: boolean;
  current_version: string | null;
  latest_version: string | null;
  has_update: boolean;
  install_path: string | null;
}

export interface TunnelInfo {
  containerId: string;
  containerPort: number;
  hostIp: string;
  hostPort: number;
  url: string;
}

export interface TunnelPort {
  hostIp: string;
  hostPort: number;
  containerPort: number;
}

export interface Ulimit {
  Name?: string;
  Soft?: number;
  Hard?: number;
}

export interface UlimitInput {
  Name?: string | null;
  Soft?: number | null;
  Hard?: number | null;
}

export interface UpgradeCheckResult {
  upgradable: boolean;
  remote_digest: string;
  local_digest: string | null;
}

export interface UpgradeResult {
  new_container_id: string;
  backup_container_name: string | null;
}

export interface Volume {
  Name?: string;
  Driver?: string;
  Mountpoint?: string;
  CreatedAt?: string;
  Status?: unknown;
  Labels?: Record<string, string>;
  Scope?: string;
  ClusterVolume?: unknown;
  Options?: Record<string, string>;
  UsageData?: VolumeUsageData;
}

export interface VolumeBackupInfo {
  name: string;
  status: string;
  size_bytes: number;
}

export interface VolumeBrowserImageStatus {
  exists: boolean;
  image: string;
}

export type VolumeConflictStrategy =
  | "Overwrite"
  | "Skip"
  | "Rename";

export interface VolumePruneResult {
  volumes_deleted: string[];
  space_reclaimed: number;
}

export interface VolumeUsageData {
  Size: number | null;
  RefCount: number | null;
}

export interface WatchTarget {
  group: string;
  version: string;
  plural: string;
  namespaced: boolean;
  namespace: string;
  resourceVersion?: string | null;
  view?: string | null;
}

export interface WeightDevice {
  Path?: string;
  Weight?: number;
}

export interface WeightDeviceInput {
  Path?: string | null;
  Weight?: number | null;
}

export interface Wsl2ForwardData {
  port: number;
}

export interface WslDetectResult {
  wslInstalled: boolean;
  vmPlatformEnabled: boolean;
  distroExists: boolean;
  distroRunning: boolean;
  dockerdRunning: boolean;
  dockerVersion: string | null;
}

export interface WslProcessInfo {
  name: string;
  pid: string;
  memoryKb: string;
}

export interface WslResourceUsage {
  memoryTotalMb: number;
  memoryUsedMb: number;
  diskTotal: string;
  diskUsed: string;
  diskUsagePercent: string;
  processes: WslProcessInfo[];
}
