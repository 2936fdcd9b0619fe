import { Channel } from "../../bridge";
import { invokePending } from "../call";

type R = Record<string, unknown>;

export const helmCommands = {
  listReleases: (clusterId: string, namespace?: string | null) => invokePending<R[]>("k8s_helm_list_releases", { clusterId, namespace: namespace ?? null }),
  getRelease: (clusterId: string, namespace: string, name: string) => invokePending<R>("k8s_helm_get_release", { clusterId, namespace, name }),
  getReleaseHistory: (clusterId: string, namespace: string, name: string) => invokePending<R[]>("k8s_helm_get_release_history", { clusterId, namespace, name }),
  getReleaseValues: (clusterId: string, namespace: string, name: string) => invokePending<string>("k8s_helm_get_release_values", { clusterId, namespace, name }),
  checkHelm: () => invokePending<{ type: string; data?: unknown }>("k8s_helm_check"),
  installHelm: (onMessage: (m: unknown) => void) => invokePending<void>("k8s_helm_install", { channel: new Channel(onMessage) }),
  repoList: () => invokePending<{ name: string; url: string }[]>("k8s_helm_repo_list"),
  repoAdd: (name: string, url: string) => invokePending<void>("k8s_helm_repo_add", { name, url }),
  repoRemove: (name: string) => invokePending<void>("k8s_helm_repo_remove", { name }),
  repoUpdate: () => invokePending<void>("k8s_helm_repo_update"),
  searchCharts: (keyword: string) => invokePending<R[]>("k8s_helm_search", { keyword }),
  showValues: (chart: string, version?: string | null) => invokePending<string>("k8s_helm_show_values", { chart, version: version ?? null }),
  installChart: (clusterId: string, namespace: string, releaseName: string, chart: string, version?: string | null, values?: string | null) =>
    invokePending<void>("k8s_helm_install_chart", { clusterId, namespace, releaseName, chart, version: version ?? null, values: values ?? null }),
  upgrade: (clusterId: string, namespace: string, releaseName: string, chart: string, version?: string | null, values?: string | null) =>
    invokePending<void>("k8s_helm_upgrade", { clusterId, namespace, releaseName, chart, version: version ?? null, values: values ?? null }),
  rollback: (clusterId: string, namespace: string, releaseName: string, revision: number) =>
    invokePending<void>("k8s_helm_rollback", { clusterId, namespace, releaseName, revision }),
  uninstall: (clusterId: string, namespace: string, releaseName: string) => invokePending<void>("k8s_helm_uninstall", { clusterId, namespace, releaseName }),
};
