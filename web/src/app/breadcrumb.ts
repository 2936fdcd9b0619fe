// What the header's breadcrumb reads for a path.
import { matchPath } from "react-router";
import type { ContainerSummary } from "../commands/container";
import { DOCKER_ACTIONS, DOCKER_EXTRA, DOCKER_MAIN, K8S_GROUPS } from "./navigation";
import { ROUTES } from "../lib/routes";
import { PAGE_ROUTES } from "./routes";

export interface Crumb {
  /** A translation key and its namespace, or a literal text. */
  labelKey?: string;
  ns?: "translation" | "kubernetes";
  text?: string;
  /** Set on items that link; the last item is the current page. */
  href?: string;
}

const K8S_SECTIONS: { route: string; titleKey: string }[] = [
  ...K8S_GROUPS.flatMap((g) => g.entries.map(({ route, titleKey }) => ({ route, titleKey }))),
  { route: ROUTES.k8sLog, titleKey: "pod.logs" },
  { route: ROUTES.k8sTerminal, titleKey: "pod.terminal" },
].sort((a, b) => b.route.length - a.route.length);

function routeParams(path: string): Record<string, string | undefined> {
  for (const pattern of PAGE_ROUTES) {
    const match = matchPath({ path: pattern, end: true }, path);
    if (match) return match.params;
  }
  return {};
}

function k8sCrumbs(path: string, search: string): Crumb[] {
  const items: Crumb[] = [{ text: "Kubernetes", href: ROUTES.k8sOverview }];
  const section = K8S_SECTIONS.find((s) => path.startsWith(s.route));
  const params = routeParams(path);
  let resource: string | undefined = params.name;
  if (!resource && path.startsWith(`${ROUTES.k8sPod}/detail`)) resource = new URLSearchParams(search).get("name") ?? undefined;
  if (!resource && params.group !== undefined && params.plural !== undefined) resource = `${params.group}/${params.plural}`;
  if (section) items.push({ labelKey: section.titleKey, ns: "kubernetes", href: resource ? section.route : undefined });
  if (resource) items.push({ text: resource });
  return items;
}

function dockerCrumbs(path: string, containers: ContainerSummary[], selectedId: string | undefined): Crumb[] {
  const items: Crumb[] = [];
  const entry = [...DOCKER_MAIN, ...DOCKER_ACTIONS, ...DOCKER_EXTRA].find((e) => e.route === path);
  if (entry) items.push({ labelKey: entry.titleKey, ns: "translation" });
  const withoutContainer =
    DOCKER_MAIN.some((e) => path.startsWith(e.route)) || path.startsWith(ROUTES.imageSize) || path.startsWith(ROUTES.settings);
  if (!withoutContainer) {
    const names = containers.find((c) => c.Id === selectedId)?.Names?.join(" ");
    if (names) items.push({ text: names });
  }
  return items;
}

export function breadcrumbFor(path: string, search: string, containers: ContainerSummary[], selectedId: string | undefined): Crumb[] {
  if (path === ROUTES.index) return [];
  if (path.startsWith("/k8s")) return k8sCrumbs(path, search);
  return dockerCrumbs(path, containers, selectedId);
}
