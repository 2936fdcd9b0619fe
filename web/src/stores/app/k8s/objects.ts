// The Kubernetes object lists. Every fetch reads the current cluster (and namespace)
// when it starts and does nothing without a cluster; operations refresh their list.
import { getErrorMessage } from "../../../commands/errors";
import * as k8s from "../../../commands/k8s";
import type { AppState } from "../index";
import type { Slice } from "../types";

type R = Record<string, unknown>;

export interface K8sObjectsSlice {
  k8sPods: R[];
  selectedPodDetail: R | null;
  k8sDeployments: R[];
  k8sServices: R[];
  k8sOverview: R | null;
  k8sPortForwards: R[];
  k8sStatefulSets: R[];
  selectedStatefulSetDetail: R | null;
  k8sDaemonSets: R[];
  selectedDaemonSetDetail: R | null;
  k8sDnsStatus: R | null;
  k8sDnsSystemConfigured: boolean | null;
  k8sDebugSessions: R[];
  k8sDebugContainerPorts: R[];
  k8sJobs: R[];
  selectedJobDetail: R | null;
  k8sCronJobs: R[];
  selectedCronJobDetail: R | null;
  k8sReplicaSets: R[];
  k8sIngresses: R[];
  selectedIngressDetail: R | null;
  k8sEndpoints: R[];
  k8sNetworkPolicies: R[];
  k8sApiResources: R[];
  k8sResourceNames: { name: string; namespace?: string | null }[];
  helmReleases: R[];
  selectedHelmRelease: R | null;
  helmReleaseHistory: R[];
  helmStatus: unknown;
  helmRepos: { name: string; url: string }[];
  helmCharts: R[];
  k8sConfigMaps: R[];
  k8sCrds: R[];
  k8sCrdInstances: { name: string; namespace?: string | null }[];
  k8sCrdError: string | null;
  k8sCrdInstancesError: string | null;
  k8sSecrets: R[];
  k8sPvcs: R[];
  k8sStorageClasses: R[];
  k8sStorageClassesError: string | null;
  k8sServiceAccounts: R[];
  k8sRoles: R[];
  k8sClusterRoles: R[];
  k8sClusterRolesError: string | null;
  k8sRoleBindings: R[];
  k8sClusterRoleBindings: R[];
  k8sClusterRoleBindingsError: string | null;

  fetchK8sPods(): Promise<void>;
  fetchPodDetail(namespace: string, podName: string): Promise<void>;
  deletePod(namespace: string, podName: string): Promise<void>;
  fetchK8sDeployments(): Promise<void>;
  scaleDeployment(namespace: string, name: string, replicas: number): Promise<void>;
  restartDeployment(namespace: string, name: string): Promise<void>;
  fetchK8sServices(): Promise<void>;
  fetchK8sOverview(): Promise<void>;
  fetchPortForwards(): Promise<void>;
  startPortForward(namespace: string, podName: string, localPort: number, remotePort: number): Promise<void>;
  startServicePortForward(namespace: string, serviceName: string, localPort: number, remotePort: number, maxRetries: number): Promise<void>;
  startDeploymentPortForward(namespace: string, deploymentName: string, localPort: number, remotePort: number, maxRetries: number): Promise<void>;
  stopPortForward(id: string): Promise<void>;
  fetchK8sStatefulSets(): Promise<void>;
  fetchStatefulSetDetail(namespace: string, name: string): Promise<void>;
  scaleStatefulSet(namespace: string, name: string, replicas: number): Promise<void>;
  restartStatefulSet(namespace: string, name: string): Promise<void>;
  fetchK8sDaemonSets(): Promise<void>;
  fetchDaemonSetDetail(namespace: string, name: string): Promise<void>;
  restartDaemonSet(namespace: string, name: string): Promise<void>;
  fetchDnsStatus(): Promise<void>;
  checkDnsSystemConfig(): Promise<void>;
  setDnsConfig(suffix: string, port: number): Promise<void>;
  fetchDebugSessions(): Promise<void>;
  startDebugSession(namespace: string, podName: string, container: string, presetName: string, debugPort: number, remoteRoot: string): Promise<R>;
  stopDebugSession(sessionId: string): Promise<void>;
  fetchContainerPorts(namespace: string, podName: string): Promise<void>;
  fetchK8sJobs(): Promise<void>;
  fetchJobDetail(namespace: string, name: string): Promise<void>;
  deleteJob(namespace: string, name: string): Promise<void>;
  fetchK8sCronJobs(): Promise<void>;
  fetchCronJobDetail(namespace: string, name: string): Promise<void>;
  suspendCronJob(namespace: string, name: string, suspend: boolean): Promise<void>;
  triggerCronJob(namespace: string, name: string): Promise<void>;
  fetchK8sReplicaSets(): Promise<void>;
  fetchK8sIngresses(): Promise<void>;
  fetchIngressDetail(namespace: string, name: string): Promise<void>;
  fetchK8sEndpoints(): Promise<void>;
  fetchK8sNetworkPolicies(): Promise<void>;
  fetchK8sApiResources(): Promise<void>;
  fetchK8sResourceNames(resourceType: string, apiVersion: string, namespace?: string): Promise<void>;
  fetchHelmReleases(): Promise<void>;
  fetchHelmRelease(namespace: string, name: string): Promise<void>;
  fetchHelmReleaseHistory(namespace: string, name: string): Promise<void>;
  checkHelmStatus(): Promise<void>;
  fetchHelmRepos(): Promise<void>;
  searchHelmCharts(keyword: string): Promise<void>;
  fetchK8sConfigMaps(): Promise<void>;
  fetchK8sCrds(): Promise<void>;
  fetchK8sCrdInstances(resourceType: string, apiVersion: string, namespace?: string): Promise<void>;
  deleteK8sResource(namespace: string | null, resourceType: string, apiVersion: string, name: string): Promise<void>;
  fetchK8sSecrets(): Promise<void>;
  fetchK8sPvcs(): Promise<void>;
  fetchK8sStorageClasses(): Promise<void>;
  fetchK8sServiceAccounts(): Promise<void>;
  fetchK8sRoles(): Promise<void>;
  fetchK8sClusterRoles(): Promise<void>;
  fetchK8sRoleBindings(): Promise<void>;
  fetchK8sClusterRoleBindings(): Promise<void>;
}

type Keys = keyof K8sObjectsSlice;

export const createK8sObjectsSlice: Slice<K8sObjectsSlice> = (set, get) => {
  const cluster = () => get().currentK8sClusterId;
  const ns = () => get().currentK8sNamespace;

  /** A fetch that logs its failure and keeps the previous value. */
  const fetchInto =
    <A extends unknown[]>(field: Keys, send: (clusterId: string, namespace: string, ...args: A) => Promise<unknown>, needsCluster = true) =>
    async (...args: A): Promise<void> => {
      const clusterId = cluster();
      const namespace = ns();
      if (needsCluster && !clusterId) return;
      try {
        set({ [field]: await send(clusterId as string, namespace, ...args) } as Partial<AppState>);
      } catch (error) {
        console.error(`${String(field)} fetch failed`, error);
      }
    };

  /** A cluster-wide fetch that keeps its error text beside an emptied list. */
  const fetchWithError =
    (field: Keys, errorField: Keys, send: (clusterId: string) => Promise<unknown>) => async (): Promise<void> => {
      const clusterId = cluster();
      if (!clusterId) return;
      try {
        set({ [field]: await send(clusterId), [errorField]: null } as Partial<AppState>);
      } catch (error) {
        set({ [field]: [], [errorField]: getErrorMessage(error) } as Partial<AppState>);
      }
    };

  /** An operation: its failure goes to the caller; after success the named refresh runs. */
  const operation =
    <A extends unknown[]>(send: (clusterId: string, ...args: A) => Promise<unknown>, ...refresh: Keys[]) =>
    async (...args: A): Promise<void> => {
      const clusterId = cluster();
      if (!clusterId) return;
      await send(clusterId, ...args);
      await Promise.all(refresh.map((name) => (get()[name] as () => Promise<void>)()));
    };

  /** An operation that needs no cluster. */
  const anyOperation =
    <A extends unknown[]>(send: (...args: A) => Promise<unknown>, ...refresh: Keys[]) =>
    async (...args: A): Promise<void> => {
      await send(...args);
      await Promise.all(refresh.map((name) => (get()[name] as () => Promise<void>)()));
    };

  return {
    k8sPods: [],
    selectedPodDetail: null,
    k8sDeployments: [],
    k8sServices: [],
    k8sOverview: null,
    k8sPortForwards: [],
    k8sStatefulSets: [],
    selectedStatefulSetDetail: null,
    k8sDaemonSets: [],
    selectedDaemonSetDetail: null,
    k8sDnsStatus: null,
    k8sDnsSystemConfigured: null,
    k8sDebugSessions: [],
    k8sDebugContainerPorts: [],
    k8sJobs: [],
    selectedJobDetail: null,
    k8sCronJobs: [],
    selectedCronJobDetail: null,
    k8sReplicaSets: [],
    k8sIngresses: [],
    selectedIngressDetail: null,
    k8sEndpoints: [],
    k8sNetworkPolicies: [],
    k8sApiResources: [],
    k8sResourceNames: [],
    helmReleases: [],
    selectedHelmRelease: null,
    helmReleaseHistory: [],
    helmStatus: null,
    helmRepos: [],
    helmCharts: [],
    k8sConfigMaps: [],
    k8sCrds: [],
    k8sCrdInstances: [],
    k8sCrdError: null,
    k8sCrdInstancesError: null,
    k8sSecrets: [],
    k8sPvcs: [],
    k8sStorageClasses: [],
    k8sStorageClassesError: null,
    k8sServiceAccounts: [],
    k8sRoles: [],
    k8sClusterRoles: [],
    k8sClusterRolesError: null,
    k8sRoleBindings: [],
    k8sClusterRoleBindings: [],
    k8sClusterRoleBindingsError: null,

    fetchK8sPods: fetchInto("k8sPods", (c, n) => k8s.k8sPodCommands.listPods(c, n)),
    fetchPodDetail: fetchInto("selectedPodDetail", (c, _n, namespace: string, podName: string) => k8s.k8sPodCommands.describePod(c, namespace, podName)),
    deletePod: operation((c, namespace: string, podName: string) => k8s.k8sPodCommands.deletePod(c, namespace, podName), "fetchK8sPods"),
    fetchK8sDeployments: fetchInto("k8sDeployments", (c, n) => k8s.k8sDeploymentCommands.listDeployments(c, n)),
    scaleDeployment: operation(
      (c, namespace: string, name: string, replicas: number) => k8s.k8sDeploymentCommands.scaleDeployment(c, namespace, name, replicas),
      "fetchK8sDeployments",
    ),
    restartDeployment: operation((c, namespace: string, name: string) => k8s.k8sDeploymentCommands.restartDeployment(c, namespace, name), "fetchK8sDeployments"),
    fetchK8sServices: fetchInto("k8sServices", (c, n) => k8s.k8sServiceCommands.listServices(c, n)),
    fetchK8sOverview: fetchInto("k8sOverview", (c, n) => k8s.k8sOverviewCommands.getOverview(c, n)),
    fetchPortForwards: fetchInto("k8sPortForwards", () => k8s.k8sPortForwardCommands.listPortForwards(), false),
    startPortForward: operation(
      (c, namespace: string, podName: string, localPort: number, remotePort: number) =>
        k8s.k8sPortForwardCommands.startPortForward(c, namespace, podName, localPort, remotePort),
      "fetchPortForwards",
    ),
    startServicePortForward: operation(
      (c, namespace: string, serviceName: string, localPort: number, remotePort: number, maxRetries: number) =>
        k8s.k8sPortForwardCommands.startServicePortForward(c, namespace, serviceName, localPort, remotePort, maxRetries),
      "fetchPortForwards",
    ),
    startDeploymentPortForward: operation(
      (c, namespace: string, deploymentName: string, localPort: number, remotePort: number, maxRetries: number) =>
        k8s.k8sPortForwardCommands.startDeploymentPortForward(c, namespace, deploymentName, localPort, remotePort, maxRetries),
      "fetchPortForwards",
    ),
    stopPortForward: anyOperation((id: string) => k8s.k8sPortForwardCommands.stopPortForward(id), "fetchPortForwards"),
    fetchK8sStatefulSets: fetchInto("k8sStatefulSets", (c, n) => k8s.k8sStatefulSetCommands.listStatefulSets(c, n)),
    fetchStatefulSetDetail: fetchInto("selectedStatefulSetDetail", (c, _n, namespace: string, name: string) =>
      k8s.k8sStatefulSetCommands.getStatefulSet(c, namespace, name),
    ),
    scaleStatefulSet: operation(
      (c, namespace: string, name: string, replicas: number) => k8s.k8sStatefulSetCommands.scaleStatefulSet(c, namespace, name, replicas),
      "fetchK8sStatefulSets",
    ),
    restartStatefulSet: operation((c, namespace: string, name: string) => k8s.k8sStatefulSetCommands.restartStatefulSet(c, namespace, name), "fetchK8sStatefulSets"),
    fetchK8sDaemonSets: fetchInto("k8sDaemonSets", (c, n) => k8s.k8sDaemonSetCommands.listDaemonSets(c, n)),
    fetchDaemonSetDetail: fetchInto("selectedDaemonSetDetail", (c, _n, namespace: string, name: string) =>
      k8s.k8sDaemonSetCommands.getDaemonSet(c, namespace, name),
    ),
    restartDaemonSet: operation((c, namespace: string, name: string) => k8s.k8sDaemonSetCommands.restartDaemonSet(c, namespace, name), "fetchK8sDaemonSets"),
    fetchDnsStatus: fetchInto("k8sDnsStatus", () => k8s.k8sDnsCommands.getStatus(), false),
    checkDnsSystemConfig: fetchInto("k8sDnsSystemConfigured", () => k8s.k8sDnsCommands.checkSystemConfig(), false),
    async setDnsConfig(suffix, port) {
      await k8s.k8sDnsCommands.setConfig(suffix, port);
      const [status, configured] = await Promise.all([k8s.k8sDnsCommands.getStatus(), k8s.k8sDnsCommands.checkSystemConfig()]);
      set({ k8sDnsStatus: status, k8sDnsSystemConfigured: configured });
    },
    fetchDebugSessions: fetchInto("k8sDebugSessions", () => k8s.k8sDebugCommands.listDebugSessions(), false),
    async startDebugSession(namespace, podName, container, presetName, debugPort, remoteRoot) {
      const clusterId = cluster();
      if (!clusterId) throw new Error("debug.error.noClusterSelected");
      const session = await k8s.k8sDebugCommands.startDebugSession(clusterId, namespace, podName, container, presetName, debugPort, remoteRoot);
      await Promise.all([get().fetchDebugSessions(), get().fetchPortForwards()]);
      return session;
    },
    stopDebugSession: anyOperation((sessionId: string) => k8s.k8sDebugCommands.stopDebugSession(sessionId), "fetchDebugSessions", "fetchPortForwards"),
    async fetchContainerPorts(namespace, podName) {
      const clusterId = cluster();
      if (!clusterId) {
        set({ k8sDebugContainerPorts: [] });
        return;
      }
      try {
        set({ k8sDebugContainerPorts: await k8s.k8sDebugCommands.listContainerPorts(clusterId, namespace, podName) });
      } catch {
        set({ k8sDebugContainerPorts: [] });
      }
    },
    fetchK8sJobs: fetchInto("k8sJobs", (c, n) => k8s.k8sJobCommands.listJobs(c, n)),
    fetchJobDetail: fetchInto("selectedJobDetail", (c, _n, namespace: string, name: string) => k8s.k8sJobCommands.getJob(c, namespace, name)),
    deleteJob: operation((c, namespace: string, name: string) => k8s.k8sJobCommands.deleteJob(c, namespace, name), "fetchK8sJobs"),
    fetchK8sCronJobs: fetchInto("k8sCronJobs", (c, n) => k8s.k8sCronJobCommands.listCronJobs(c, n)),
    fetchCronJobDetail: fetchInto("selectedCronJobDetail", (c, _n, namespace: string, name: string) => k8s.k8sCronJobCommands.getCronJob(c, namespace, name)),
    suspendCronJob: operation(
      (c, namespace: string, name: string, suspend: boolean) => k8s.k8sCronJobCommands.suspendCronJob(c, namespace, name, suspend),
      "fetchK8sCronJobs",
    ),
    triggerCronJob: operation((c, namespace: string, name: string) => k8s.k8sCronJobCommands.triggerCronJob(c, namespace, name), "fetchK8sCronJobs"),
    fetchK8sReplicaSets: fetchInto("k8sReplicaSets", (c, n) => k8s.k8sReplicaSetCommands.listReplicaSets(c, n)),
    fetchK8sIngresses: fetchInto("k8sIngresses", (c, n) => k8s.k8sIngressCommands.listIngresses(c, n)),
    fetchIngressDetail: fetchInto("selectedIngressDetail", (c, _n, namespace: string, name: string) => k8s.k8sIngressCommands.getIngress(c, namespace, name)),
    fetchK8sEndpoints: fetchInto("k8sEndpoints", (c, n) => k8s.k8sEndpointCommands.listEndpoints(c, n)),
    fetchK8sNetworkPolicies: fetchInto("k8sNetworkPolicies", (c, n) => k8s.k8sNetworkPolicyCommands.listNetworkPolicies(c, n)),
    fetchK8sApiResources: fetchInto("k8sApiResources", (c) => k8s.k8sYamlCommands.listApiResources(c)),
    fetchK8sResourceNames: fetchInto("k8sResourceNames", (c, n, resourceType: string, apiVersion: string, namespace?: string) =>
      k8s.k8sYamlCommands.listResourcesByType(c, namespace ?? n, resourceType, apiVersion),
    ),
    fetchHelmReleases: fetchInto("helmReleases", (c, n) => k8s.helmCommands.listReleases(c, n)),
    fetchHelmRelease: fetchInto("selectedHelmRelease", (c, _n, namespace: string, name: string) => k8s.helmCommands.getRelease(c, namespace, name)),
    fetchHelmReleaseHistory: fetchInto("helmReleaseHistory", (c, _n, namespace: string, name: string) =>
      k8s.helmCommands.getReleaseHistory(c, namespace, name),
    ),
    checkHelmStatus: fetchInto("helmStatus", () => k8s.helmCommands.checkHelm(), false),
    fetchHelmRepos: fetchInto("helmRepos", () => k8s.helmCommands.repoList(), false),
    searchHelmCharts: fetchInto("helmCharts", (_c, _n, keyword: string) => k8s.helmCommands.searchCharts(keyword), false),
    fetchK8sConfigMaps: fetchInto("k8sConfigMaps", (c, n) => k8s.k8sConfigMapCommands.listConfigMaps(c, n)),
    async fetchK8sCrds() {
      const clusterId = cluster();
      if (!clusterId) return;
      set({ k8sCrds: [], k8sCrdInstances: [], k8sCrdError: null, k8sCrdInstancesError: null });
      try {
        set({ k8sCrds: await k8s.k8sCrdCommands.listCrds(clusterId) });
      } catch (error) {
        set({ k8sCrdError: getErrorMessage(error) });
      }
    },
    async fetchK8sCrdInstances(resourceType, apiVersion, namespace) {
      const clusterId = cluster();
      if (!clusterId) return;
      set({ k8sCrdInstances: [], k8sCrdInstancesError: null });
      try {
        set({ k8sCrdInstances: await k8s.k8sYamlCommands.listResourcesByType(clusterId, namespace ?? null, resourceType, apiVersion) });
      } catch (error) {
        set({ k8sCrdInstancesError: getErrorMessage(error) });
      }
    },
    deleteK8sResource: operation((c, namespace: string | null, resourceType: string, apiVersion: string, name: string) =>
      k8s.k8sCrdCommands.deleteResource(c, namespace, resourceType, apiVersion, name),
    ),
    fetchK8sSecrets: fetchInto("k8sSecrets", (c, n) => k8s.k8sSecretCommands.listSecrets(c, n)),
    fetchK8sPvcs: fetchInto("k8sPvcs", (c, n) => k8s.k8sPvcCommands.listPvcs(c, n)),
    fetchK8sStorageClasses: fetchWithError("k8sStorageClasses", "k8sStorageClassesError", (c) => k8s.k8sStorageClassCommands.listStorageClasses(c)),
    fetchK8sServiceAccounts: fetchInto("k8sServiceAccounts", (c, n) => k8s.k8sServiceAccountCommands.listServiceAccounts(c, n)),
    fetchK8sRoles: fetchInto("k8sRoles", (c, n) => k8s.k8sRoleCommands.listRoles(c, n)),
    fetchK8sClusterRoles: fetchWithError("k8sClusterRoles", "k8sClusterRolesError", (c) => k8s.k8sClusterRoleCommands.listClusterRoles(c)),
    fetchK8sRoleBindings: fetchInto("k8sRoleBindings", (c, n) => k8s.k8sRoleBindingCommands.listRoleBindings(c, n)),
    fetchK8sClusterRoleBindings: fetchWithError("k8sClusterRoleBindings", "k8sClusterRoleBindingsError", (c) =>
      k8s.k8sClusterRoleBindingCommands.listClusterRoleBindings(c),
    ),
  };
};
