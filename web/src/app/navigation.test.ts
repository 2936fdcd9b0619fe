import { describe, expect, it } from "vitest";
import type { ContainerSummary } from "../commands/container";
import { breadcrumbFor, type Crumb } from "./breadcrumb";
import { K8S_GROUPS, isGroupCollapsed, isK8sEntryActive, sidebarContainers, visibleK8sEntries } from "./navigation";
import { spotlightActions } from "./spotlight-route";

const containers: ContainerSummary[] = [
  { Id: "abc123", Names: ["web", "alias"], State: "running" },
  { Id: "def456", Names: ["db"], State: "exited" },
];

const crumbText = (c: Crumb) => `${c.text ?? `${c.ns}:${c.labelKey}`}${c.href ? `->${c.href}` : ""}`;

describe("breadcrumb", () => {
  it.each<[string, string, string | undefined, string[]]>([
    ["/", "", "abc123", []],
    ["/dashboard", "", "abc123", ["translation:nav.dashboard"]],
    ["/image/build", "", "abc123", ["translation:nav.build"]],
    ["/image/size", "", "abc123", []],
    ["/settings", "", "abc123", ["translation:nav.settings"]],
    ["/wsl", "", "abc123", ["translation:nav.wsl", "web alias"]],
    ["/logs", "", "abc123", ["translation:nav.logs", "web alias"]],
    ["/logs", "", undefined, ["translation:nav.logs"]],
    ["/host", "", "abc123", ["web alias"]],
    ["/volume/data/browse", "", "abc123", []],
    ["/k8s/overview", "", undefined, ["Kubernetes->/k8s/overview", "kubernetes:sidebar.overview"]],
    ["/k8s/role-binding", "", undefined, ["Kubernetes->/k8s/overview", "kubernetes:sidebar.roleBindings"]],
    ["/k8s/service-account", "", undefined, ["Kubernetes->/k8s/overview", "kubernetes:sidebar.serviceAccounts"]],
    ["/k8s/cluster-role-binding", "", undefined, ["Kubernetes->/k8s/overview", "kubernetes:sidebar.clusterRoleBindings"]],
    ["/k8s/deployment/web", "", undefined, ["Kubernetes->/k8s/overview", "kubernetes:sidebar.deployments->/k8s/deployment", "web"]],
    ["/k8s/pod/detail", "?name=api-0&namespace=x", undefined, ["Kubernetes->/k8s/overview", "kubernetes:sidebar.pods->/k8s/pod", "api-0"]],
    [
      "/k8s/custom-resources/cert-manager.io/certificates",
      "",
      undefined,
      ["Kubernetes->/k8s/overview", "kubernetes:sidebar.customResources->/k8s/custom-resources", "cert-manager.io/certificates"],
    ],
    ["/k8s/helm/releases/my-app", "", undefined, ["Kubernetes->/k8s/overview", "kubernetes:sidebar.helmReleases->/k8s/helm/releases", "my-app"]],
    ["/k8s/log", "?pod=a", undefined, ["Kubernetes->/k8s/overview", "kubernetes:pod.logs"]],
    ["/k8s/unknown", "", undefined, ["Kubernetes->/k8s/overview"]],
  ])("%s%s (selected %s)", (path, search, selected, expected) => {
    expect(breadcrumbFor(path, search, containers, selected).map(crumbText)).toEqual(expected);
  });
});

describe("Kubernetes entries", () => {
  const all = K8S_GROUPS.flatMap((g) => g.entries);
  const activeOn = (path: string) => all.filter((e) => isK8sEntryActive(e, path)).map((e) => e.titleKey);

  it.each([
    ["/k8s/role-binding", ["sidebar.roleBindings"]],
    ["/k8s/service-account", ["sidebar.serviceAccounts"]],
    ["/k8s/cluster-role-binding", ["sidebar.clusterRoleBindings"]],
    ["/k8s/deployment/web", ["sidebar.deployments"]],
    ["/k8s/replica-set/x", []],
    ["/k8s/helm/releases/app", ["sidebar.helmReleases"]],
    ["/k8s/overview", ["sidebar.overview"]],
  ])("on %s only %j is active", (path, active) => expect(activeOn(path)).toEqual(active));

  it("a collapsed group still shows the current page's entry, and Helm starts collapsed", () => {
    const helm = K8S_GROUPS.find((g) => g.collapseKey === "helm")!;
    const workloads = K8S_GROUPS.find((g) => g.collapseKey === "workloads")!;
    expect(isGroupCollapsed(helm, { helm: true })).toBe(true);
    expect(isGroupCollapsed(workloads, { helm: true })).toBe(false);
    expect(isGroupCollapsed(workloads, { workloads: true })).toBe(true);
    expect(visibleK8sEntries(helm, true, "/k8s/helm/repos").map((e) => e.titleKey)).toEqual(["sidebar.helmRepositories"]);
    expect(visibleK8sEntries(helm, true, "/k8s/pod")).toEqual([]);
    expect(visibleK8sEntries(helm, false, "/k8s/pod")).toHaveLength(2);
  });
});

describe("sidebar container list", () => {
  it("lists running containers without the app's and k3d's helpers", () => {
    const list = sidebarContainers(
      [
        { Id: "a", Names: ["/web"], State: "Running" },
        { Id: "b", Names: ["db"], State: "exited" },
        { Id: "c", Names: ["browser"], State: "running", Labels: { "tarnowick.volume-browser": "true" } },
        { Id: "d", Names: ["k3d-lb"], State: "running", Labels: { app: "k3d" } },
        { Id: "e", Names: ["k3d-server"], State: "running", Labels: { "k3d.cluster": "dev" } },
        { Id: "f", State: "running" },
        { Id: "", Names: ["ghost"], State: "running" },
      ],
      "f",
    );
    expect(list).toEqual([
      { id: "a", name: "web", selected: false },
      { id: "f", name: "<unknown>", selected: true },
    ]);
  });
});

describe("spotlight:navigate query", () => {
  it.each([
    ["/image", []],
    ["/logs?id=abc", [{ kind: "selectContainer", id: "abc" }]],
    ["/logs?id=", []],
    ["/image?imageAction=remove", []],
    ["/image?imageAction=inspect&imageId=sha256:1", [{ kind: "pendingImage", imageId: "sha256:1", action: "inspect" }]],
    ["/container?composeAction=remove&projectName=my%20app", [{ kind: "removeCompose", projectName: "my app", containerCount: 0 }]],
    ["/container?composeAction=remove&projectName=p&containerCount=3", [{ kind: "removeCompose", projectName: "p", containerCount: 3 }]],
    ["/container?composeAction=remove&containerCount=x", [{ kind: "removeCompose", projectName: "", containerCount: 0 }]],
    ["/container?composeAction=up&projectName=p", []],
    ["/network?networkAction=remove&networkId=n1", [{ kind: "pendingNetwork", networkId: "n1", action: "remove" }]],
    ["/volume?volumeAction=inspect&volumeName=my%20vol", [{ kind: "pendingVolume", volumeName: "my vol", action: "inspect" }]],
  ])("%s", (route, actions) => expect(spotlightActions(route)).toEqual(actions));
});
