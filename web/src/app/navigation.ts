// The sidebar's entries and the rules that say which one is active.
import type { ContainerSummary } from "../commands/container";
import { ROUTES } from "../lib/routes";

export interface DockerEntry {
  titleKey: string;
  route: string;
  icon: string;
  needsRunningContainer: boolean;
}

export const DOCKER_MAIN: DockerEntry[] = [
  { titleKey: "nav.dashboard", route: ROUTES.dashboard, icon: "layout-dashboard", needsRunningContainer: false },
  { titleKey: "nav.container", route: ROUTES.container, icon: "container", needsRunningContainer: false },
  { titleKey: "nav.image", route: ROUTES.image, icon: "layers", needsRunningContainer: false },
  { titleKey: "nav.build", route: ROUTES.imageBuild, icon: "hammer", needsRunningContainer: false },
  { titleKey: "nav.network", route: ROUTES.network, icon: "network", needsRunningContainer: false },
  { titleKey: "nav.volume", route: ROUTES.volume, icon: "hard-drive", needsRunningContainer: false },
  { titleKey: "nav.storage", route: ROUTES.storage, icon: "database", needsRunningContainer: false },
  { titleKey: "nav.events", route: ROUTES.events, icon: "activity", needsRunningContainer: false },
  { titleKey: "nav.template", route: ROUTES.template, icon: "layout-template", needsRunningContainer: false },
];

export const DOCKER_ACTIONS: DockerEntry[] = [
  { titleKey: "nav.terminal", route: ROUTES.terminal, icon: "square-terminal", needsRunningContainer: true },
  { titleKey: "nav.process", route: ROUTES.process, icon: "list-tree", needsRunningContainer: true },
  { titleKey: "nav.inspect", route: ROUTES.info, icon: "file-search", needsRunningContainer: true },
  { titleKey: "nav.stats", route: ROUTES.stats, icon: "chart-line", needsRunningContainer: true },
  { titleKey: "nav.logs", route: ROUTES.logs, icon: "scroll-text", needsRunningContainer: true },
  { titleKey: "nav.file", route: ROUTES.file, icon: "folder-tree", needsRunningContainer: true },
];

/** Docker titles that only the breadcrumb shows. */
export const DOCKER_EXTRA: DockerEntry[] = [
  { titleKey: "nav.settings", route: ROUTES.settings, icon: "settings", needsRunningContainer: false },
  { titleKey: "nav.wsl", route: ROUTES.wsl, icon: "server", needsRunningContainer: false },
];

export type Match = "exact" | "prefix";

export interface K8sEntry {
  titleKey: string;
  route: string;
  icon: string;
  match: Match;
}

export interface K8sGroup {
  titleKey?: string;
  collapseKey?: string;
  collapsedByDefault: boolean;
  entries: K8sEntry[];
}

const e = (titleKey: string, route: string, icon: string, match: Match = "prefix"): K8sEntry => ({ titleKey, route, icon, match });

export const K8S_GROUPS: K8sGroup[] = [
  { collapsedByDefault: false, entries: [e("sidebar.overview", ROUTES.k8sOverview, "gauge", "exact")] },
  {
    titleKey: "sidebar.workloads",
    collapseKey: "workloads",
    collapsedByDefault: false,
    entries: [
      e("sidebar.pods", ROUTES.k8sPod, "box"),
      e("sidebar.deployments", ROUTES.k8sDeployment, "rocket"),
      e("sidebar.statefulSets", ROUTES.k8sStatefulSet, "database"),
      e("sidebar.daemonSets", ROUTES.k8sDaemonSet, "cpu"),
      e("sidebar.jobs", ROUTES.k8sJob, "play"),
      e("sidebar.cronJobs", ROUTES.k8sCronJob, "clock"),
      e("sidebar.replicaSets", ROUTES.k8sReplicaSet, "copy", "exact"),
    ],
  },
  {
    titleKey: "sidebar.serviceAndNetwork",
    collapseKey: "serviceAndNetwork",
    collapsedByDefault: true,
    entries: [
      e("sidebar.services", ROUTES.k8sService, "waypoints"),
      e("sidebar.ingresses", ROUTES.k8sIngress, "globe"),
      e("sidebar.endpoints", ROUTES.k8sEndpoint, "network", "exact"),
      e("sidebar.networkPolicies", ROUTES.k8sNetworkPolicy, "shield", "exact"),
    ],
  },
  {
    titleKey: "sidebar.configAndStorage",
    collapseKey: "configAndStorage",
    collapsedByDefault: true,
    entries: [
      e("sidebar.configMaps", ROUTES.k8sConfigMap, "file-cog"),
      e("sidebar.secrets", ROUTES.k8sSecret, "key-round"),
      e("sidebar.persistentVolumeClaims", ROUTES.k8sPvc, "hard-drive"),
      e("sidebar.storageClasses", ROUTES.k8sStorageClass, "archive"),
    ],
  },
  {
    titleKey: "sidebar.accessControl",
    collapseKey: "accessControl",
    collapsedByDefault: true,
    entries: [
      e("sidebar.serviceAccounts", ROUTES.k8sServiceAccount, "user-cog"),
      e("sidebar.roles", ROUTES.k8sRole, "badge-check"),
      e("sidebar.clusterRoles", ROUTES.k8sClusterRole, "shield-check"),
      e("sidebar.roleBindings", ROUTES.k8sRoleBinding, "link"),
      e("sidebar.clusterRoleBindings", ROUTES.k8sClusterRoleBinding, "link-2"),
    ],
  },
  {
    titleKey: "sidebar.helm",
    collapseKey: "helm",
    collapsedByDefault: true,
    entries: [e("sidebar.helmReleases", ROUTES.k8sHelmReleases, "package"), e("sidebar.helmRepositories", ROUTES.k8sHelmRepos, "library")],
  },
  {
    collapsedByDefault: false,
    entries: [
      e("sidebar.customResources", ROUTES.k8sCustomResources, "puzzle"),
      e("sidebar.yamlEditor", ROUTES.k8sYaml, "file-code"),
      e("sidebar.debug", ROUTES.k8sDebug, "bug", "exact"),
      e("sidebar.portForwarding", ROUTES.k8sPortForward, "arrow-right-left", "exact"),
      e("sidebar.clusters", ROUTES.k8sCluster, "boxes", "exact"),
    ],
  },
];

export function isK8sEntryActive(entry: Pick<K8sEntry, "route" | "match">, path: string): boolean {
  return entry.match === "exact" ? path === entry.route : path === entry.route || path.startsWith(`${entry.route}/`);
}

export const isDockerEntryActive = (entry: Pick<DockerEntry, "route">, path: string) => path === entry.route;

export function isGroupCollapsed(group: K8sGroup, stored: Record<string, boolean>): boolean {
  if (!group.collapseKey) return false;
  return stored[group.collapseKey] ?? group.collapsedByDefault;
}

/** The entries a group shows: all when expanded, only the active ones when collapsed. */
export function visibleK8sEntries(group: K8sGroup, collapsed: boolean, path: string): K8sEntry[] {
  return collapsed ? group.entries.filter((entry) => isK8sEntryActive(entry, path)) : group.entries;
}

export const hasRunningContainer = (containers: ContainerSummary[]) =>
  containers.some((c) => (c.State ?? "").toLowerCase() === "running");

export interface SidebarContainer {
  id: string;
  name: string;
  selected: boolean;
}

/** Running containers the sidebar lists: helpers of the app and of k3d are left out. */
export function sidebarContainers(containers: ContainerSummary[], selectedId: string | undefined): SidebarContainer[] {
  return containers
    .filter((c) => {
      const labels = c.Labels ?? {};
      return (
        !!c.Id &&
        (c.State ?? "").toLowerCase() === "running" &&
        !("tarnowick.volume-browser" in labels) &&
        labels.app !== "k3d" &&
        !("k3d.cluster" in labels)
      );
    })
    .map((c) => ({ id: c.Id, name: containerDisplayName(c), selected: c.Id === selectedId }));
}

export function containerDisplayName(c: Pick<ContainerSummary, "Names">): string {
  if (!c.Names?.length) return "<unknown>";
  return c.Names.join(" ").replace(/^\//, "");
}
