// Title and icon of each route's page, for the pages that are frames only.
import { DOCKER_ACTIONS, DOCKER_EXTRA, DOCKER_MAIN, K8S_GROUPS } from "./navigation";
import { ROUTES } from "../lib/routes";

export interface PageMeta {
  titleKey: string;
  ns: "translation" | "kubernetes";
  icon: string;
}

const meta = new Map<string, PageMeta>();
for (const e of [...DOCKER_MAIN, ...DOCKER_ACTIONS, ...DOCKER_EXTRA]) meta.set(e.route, { titleKey: e.titleKey, ns: "translation", icon: e.icon });
for (const e of K8S_GROUPS.flatMap((g) => g.entries)) meta.set(e.route, { titleKey: e.titleKey, ns: "kubernetes", icon: e.icon });

const alias = (route: string, of: string) => meta.set(route, meta.get(of) as PageMeta);
alias(ROUTES.index, ROUTES.dashboard);
alias(ROUTES.imageSize, ROUTES.image);
alias(ROUTES.volumeBrowse, ROUTES.volume);
meta.set(ROUTES.host, { titleKey: "host.hosts", ns: "translation", icon: "server" });
meta.set(ROUTES.k8sLog, { titleKey: "pod.logs", ns: "kubernetes", icon: "scroll-text" });
meta.set(ROUTES.k8sTerminal, { titleKey: "pod.terminal", ns: "kubernetes", icon: "square-terminal" });
alias(ROUTES.k8sPodDetail, ROUTES.k8sPod);
alias(ROUTES.k8sDeploymentDetail, ROUTES.k8sDeployment);
alias(ROUTES.k8sServiceDetail, ROUTES.k8sService);
alias(ROUTES.k8sStatefulSetDetail, ROUTES.k8sStatefulSet);
alias(ROUTES.k8sDaemonSetDetail, ROUTES.k8sDaemonSet);
alias(ROUTES.k8sJobDetail, ROUTES.k8sJob);
alias(ROUTES.k8sCronJobDetail, ROUTES.k8sCronJob);
alias(ROUTES.k8sIngressDetail, ROUTES.k8sIngress);
alias(ROUTES.k8sConfigMapDetail, ROUTES.k8sConfigMap);
alias(ROUTES.k8sSecretDetail, ROUTES.k8sSecret);
alias(ROUTES.k8sCustomResourceInstances, ROUTES.k8sCustomResources);
alias(ROUTES.k8sHelmReleaseDetail, ROUTES.k8sHelmReleases);

export function pageMeta(route: string): PageMeta {
  return meta.get(route) ?? { titleKey: "nav.dashboard", ns: "translation", icon: "layout-dashboard" };
}
