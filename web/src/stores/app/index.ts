// The application store: the page's state that is not persisted, assembled from slices.
import { create } from "zustand";
import { bindDatabaseHandle } from "../../db/registry-access";
import { withSelectors } from "../with-selectors";
import { createConnectionSlice, type ConnectionSlice } from "./connection";
import { createContainersSlice, type ContainersSlice } from "./containers";
import { createDatabaseSlice, type DatabaseSlice } from "./database";
import { createEventsSlice, type EventsSlice } from "./events";
import { createHostsSlice, type HostsSlice } from "./hosts";
import { createK8sClustersSlice, type K8sClustersSlice } from "./k8s/clusters";
import { createK8sObjectsSlice, type K8sObjectsSlice } from "./k8s/objects";
import { createListsSlice, type ListsSlice } from "./lists";
import { createPageStateSlice, type PageStateSlice } from "./page-state";
import { createStartupSlice, type StartupSlice } from "./startup";
import { createStatsSlice, type StatsSlice } from "./stats";
import { createTunnelsSlice, type TunnelsSlice } from "./tunnels";
import { createUpgradeSlice, type UpgradeSlice } from "./upgrade";

export type AppState = DatabaseSlice &
  ContainersSlice &
  HostsSlice &
  ConnectionSlice &
  StatsSlice &
  EventsSlice &
  ListsSlice &
  PageStateSlice &
  TunnelsSlice &
  StartupSlice &
  K8sClustersSlice &
  K8sObjectsSlice &
  UpgradeSlice;

export const useAppStore = withSelectors(
  create<AppState>()((...a) => ({
    ...createDatabaseSlice(...a),
    ...createContainersSlice(...a),
    ...createHostsSlice(...a),
    ...createConnectionSlice(...a),
    ...createStatsSlice(...a),
    ...createEventsSlice(...a),
    ...createListsSlice(...a),
    ...createPageStateSlice(...a),
    ...createTunnelsSlice(...a),
    ...createStartupSlice(...a),
    ...createK8sClustersSlice(...a),
    ...createK8sObjectsSlice(...a),
    ...createUpgradeSlice(...a),
  })),
);

bindDatabaseHandle(() => useAppStore.getState().dbInstance);

export { LOCALHOST, LOCALHOST_ID } from "./hosts";
export type { AppLogEntry, Task } from "./page-state";
export type { TunnelEntry } from "./tunnels";
export type { UpgradeStatus } from "./containers";
export type { ResourceSample } from "./stats";
export type { EventFilter, HistoryState } from "./events";
export { EVENT_LIST_LIMIT } from "./events";
