// The application store: the page's state that is not persisted, one slice per feature.
// Slices read and write it through `set` and `get` only; what connects it to the rest of
// the page (the tray, the window's visibility, the database) is the start-up's
// (stores/start-up), which sits above it.
import { create } from "zustand";
import { withSelectors } from "../with-selectors";
import { createAppLogSlice, type AppLogSlice } from "./app-log";
import { createComposeSlice, type ComposeSlice } from "./compose";
import { createConnectionSlice, type ConnectionSlice } from "./connection";
import { createContainerUpgradesSlice, type ContainerUpgradesSlice } from "./container-upgrades";
import { createContainersSlice, type ContainersSlice } from "./containers";
import { createDatabaseSlice, type DatabaseSlice } from "./database";
import { createDiskUsageSlice, type DiskUsageSlice } from "./disk-usage";
import { createEventsSlice, type EventsSlice } from "./events";
import { createHostsSlice, type HostsSlice } from "./hosts";
import { createHubSlice, type HubSlice } from "./hub";
import { createImagesSlice, type ImagesSlice } from "./images";
import { createK8sAccessSlice, type K8sAccessSlice } from "./k8s/access";
import { createK8sClustersSlice, type K8sClustersSlice } from "./k8s/clusters";
import { createK8sConfigSlice, type K8sConfigSlice } from "./k8s/config";
import { createK8sCrdsSlice, type K8sCrdsSlice } from "./k8s/crds";
import { createK8sDebugSlice, type K8sDebugSlice } from "./k8s/debug";
import { createK8sDnsSlice, type K8sDnsSlice } from "./k8s/dns";
import { createHelmSlice, type HelmSlice } from "./k8s/helm";
import { createK8sNetworkSlice, type K8sNetworkSlice } from "./k8s/network";
import { createK8sOverviewSlice, type K8sOverviewSlice } from "./k8s/overview";
import { createK8sPodsSlice, type K8sPodsSlice } from "./k8s/pods";
import { createK8sPortForwardsSlice, type K8sPortForwardsSlice } from "./k8s/port-forwards";
import { createK8sYamlSlice, type K8sYamlSlice } from "./k8s/yaml";
import { createK8sWorkloadsSlice, type K8sWorkloadsSlice } from "./k8s/workloads";
import { createNetworksSlice, type NetworksSlice } from "./networks";
import { createPageRequestsSlice, type PageRequestsSlice } from "./page-requests";
import { createRegistriesSlice, type RegistriesSlice } from "./registries";
import { createRuntimeSlice, type RuntimeSlice } from "./runtime";
import { createStatsSlice, type StatsSlice } from "./stats";
import { createTasksSlice, type TasksSlice } from "./tasks";
import { createTunnelsSlice, type TunnelsSlice } from "./tunnels";
import { createUpdaterSlice, type UpdaterSlice } from "./updater";
import { createVolumesSlice, type VolumesSlice } from "./volumes";

export type AppState = DatabaseSlice &
  ContainersSlice &
  ContainerUpgradesSlice &
  ImagesSlice &
  VolumesSlice &
  NetworksSlice &
  ComposeSlice &
  RegistriesSlice &
  HubSlice &
  DiskUsageSlice &
  EventsSlice &
  StatsSlice &
  HostsSlice &
  ConnectionSlice &
  RuntimeSlice &
  TunnelsSlice &
  K8sClustersSlice &
  K8sDebugSlice &
  K8sDnsSlice &
  K8sOverviewSlice &
  K8sPortForwardsSlice &
  HelmSlice &
  K8sPodsSlice &
  K8sConfigSlice &
  K8sNetworkSlice &
  K8sAccessSlice &
  K8sYamlSlice &
  K8sCrdsSlice &
  K8sWorkloadsSlice &
  PageRequestsSlice &
  AppLogSlice &
  TasksSlice &
  UpdaterSlice;

export const useAppStore = withSelectors(
  create<AppState>()((...a) => ({
    ...createDatabaseSlice(...a),
    ...createContainersSlice(...a),
    ...createContainerUpgradesSlice(...a),
    ...createImagesSlice(...a),
    ...createVolumesSlice(...a),
    ...createNetworksSlice(...a),
    ...createComposeSlice(...a),
    ...createRegistriesSlice(...a),
    ...createHubSlice(...a),
    ...createDiskUsageSlice(...a),
    ...createEventsSlice(...a),
    ...createStatsSlice(...a),
    ...createHostsSlice(...a),
    ...createConnectionSlice(...a),
    ...createRuntimeSlice(...a),
    ...createTunnelsSlice(...a),
    ...createK8sClustersSlice(...a),
    ...createK8sDebugSlice(...a),
    ...createK8sDnsSlice(...a),
    ...createK8sOverviewSlice(...a),
    ...createK8sPortForwardsSlice(...a),
    ...createHelmSlice(...a),
    ...createK8sPodsSlice(...a),
    ...createK8sConfigSlice(...a),
    ...createK8sNetworkSlice(...a),
    ...createK8sAccessSlice(...a),
    ...createK8sYamlSlice(...a),
    ...createK8sCrdsSlice(...a),
    ...createK8sWorkloadsSlice(...a),
    ...createPageRequestsSlice(...a),
    ...createAppLogSlice(...a),
    ...createTasksSlice(...a),
    ...createUpdaterSlice(...a),
  })),
);

export { LOCALHOST, LOCALHOST_ID } from "./hosts";
export type { AppLogEntry } from "./app-log";
export type { Task } from "./tasks";
export type { TunnelEntry } from "./tunnels";
export type { UpgradeStatus } from "./container-upgrades";
export type { ResourceSample } from "./stats";
export type { EventFilter, HistoryState } from "./events";
export { EVENT_LIST_LIMIT } from "./events";
