import { act, cleanup, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { K8sPodDetail, K8sPodInfo } from "../../commands/k8s/workloads";
import { listedPage, renderK8sAt, viewed } from "../../test/k8s-pages";
import { installPageHooks } from "../../test/page-hooks";

installPageHooks(async () => {
  await import("../../app/main-app");
  await import("./pods-page");
  await import("./pod-detail-page");
});

const row = (name: string, extra: Partial<K8sPodInfo> = {}): K8sPodInfo => ({
  name,
  namespace: "shop",
  status: "Running",
  ready: "1/1",
  restarts: 0,
  age: "<1m",
  ip: "10.42.0.7",
  node: "agent-0",
  containers: [{ name: "app", image: "shop:1", ready: true, restartCount: 0, state: "running" }],
  ...extra,
});
const renderAt = renderK8sAt;
const page = listedPage;
const rowOf = async (name: string) => (await screen.findByRole("link", { name })).closest("tr") as HTMLElement;

describe("the Pods page", () => {
  it("asks for nothing without a cluster", async () => {
    const { core } = await renderAt("/k8s/pod", {}, null);
    expect(await screen.findByText("Connect")).toBeTruthy();
    expect(core.argsOf("k8s_watch_objects")).toHaveLength(0);
  });

  it("shows the feed's rows as pages come and changes them live", async () => {
    const { core, feed } = await renderAt("/k8s/pod");
    await waitFor(() => expect(core.argsOf("k8s_watch_objects")).toHaveLength(1));
    const [watch] = core.argsOf("k8s_watch_objects");
    expect(watch).toMatchObject({ clusterId: "c1", target: { plural: "pods", namespace: "shop", view: "pod", resourceVersion: null } });
    const send = feed();
    send(page([viewed(row("api"))], true, false));
    const api = await rowOf("api");
    for (const text of ["Running", "1/1", "0", "<1m", "10.42.0.7", "agent-0"]) expect(within(api).getByText(text)).toBeTruthy();
    send(page([viewed(row("db", { status: "Pending", ip: null, node: null, containers: [] }))], false, true));
    const db = await rowOf("db");
    expect(within(db).getAllByText("-")).toHaveLength(2);

    // A container killed: restarts, then the back-off; a pod deleted goes.
    send({
      type: "events",
      data: [
        { type: "MODIFIED", object: viewed(row("api", { restarts: 3, status: "Running", containers: [{ ...row("api").containers[0], state: "waiting" }] }), "10") },
        { type: "DELETED", object: viewed(row("db"), "11") },
      ],
    });
    await waitFor(() => expect(screen.queryByRole("link", { name: "db" })).toBeNull());
    expect(within(await rowOf("api")).getByText("3")).toBeTruthy();
  });

  it("searches, links logs and terminals with the pod's keys, and offers a terminal only while it runs", async () => {
    const { core, feed, router } = await renderAt("/k8s/pod");
    await waitFor(() => expect(core.argsOf("k8s_watch_objects")).toHaveLength(1));
    feed()(
      page(
        [
          viewed(row("web", { containers: [{ name: "nginx", image: "nginx:1.27", ready: true, restartCount: 0, state: "running" }, { name: "side", image: "s:1", ready: true, restartCount: 0, state: "running" }] })),
          viewed(row("job", { status: "Succeeded", containers: [{ name: "run", image: "r:1", ready: false, restartCount: 0, state: "terminated" }] }), "1", new Date(Date.now() - 5 * 3600_000 - 30_000)),
        ],
        true,
        true,
      ),
    );
    // An age is drawn from the pod's creation time, whatever the record's text says, and searched as drawn.
    expect(within(await rowOf("job")).getByText("5h")).toBeTruthy();
    await userEvent.type(screen.getByPlaceholderText("Search pods..."), "5h");
    await waitFor(() => expect(screen.queryByRole("link", { name: "web" })).toBeNull());
    await userEvent.clear(screen.getByPlaceholderText("Search pods..."));
    await rowOf("web");
    await userEvent.type(screen.getByPlaceholderText("Search pods..."), "  NGINX ");
    await waitFor(() => expect(screen.queryByRole("link", { name: "job" })).toBeNull());
    await userEvent.clear(screen.getByPlaceholderText("Search pods..."));

    const job = await rowOf("job");
    expect((within(job).getByRole("button", { name: "Terminal" }) as HTMLButtonElement).disabled).toBe(true);
    await userEvent.hover(within(job).getByTestId("terminal-unavailable"));
    expect((await screen.findAllByText("Terminal is only available for running containers")).length).toBeGreaterThan(0);

    await userEvent.click(within(await rowOf("web")).getByRole("button", { name: "Terminal" }));
    expect(router.state.location.pathname).toBe("/k8s/terminal");
    expect(Object.fromEntries(new URLSearchParams(router.state.location.search))).toEqual({
      pod: "web",
      namespace: "shop",
      containers: "nginx,side",
      container: "nginx",
    });
  });

  it("deletes after the system's confirmation, with no list fetched while the feed runs", async () => {
    const confirm = vi.spyOn(window, "confirm");
    const { core, feed } = await renderAt("/k8s/pod", { k8s_delete_pod: () => null, k8s_list_pods: () => [] });
    await waitFor(() => expect(core.argsOf("k8s_watch_objects")).toHaveLength(1));
    feed()(page([viewed(row("api"))], true, true));
    confirm.mockReturnValueOnce(false);
    await userEvent.click(within(await rowOf("api")).getByRole("button", { name: "Delete" }));
    expect(confirm).toHaveBeenLastCalledWith("Are you sure you want to delete pod api?");
    expect(core.argsOf("k8s_delete_pod")).toHaveLength(0);
    confirm.mockReturnValueOnce(true);
    await userEvent.click(within(await rowOf("api")).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(core.argsOf("k8s_delete_pod")).toEqual([{ clusterId: "c1", namespace: "shop", podName: "api" }]));
    expect(core.argsOf("k8s_list_pods")).toHaveLength(0);
  });

  it("lists afresh on refresh and watches the new namespace when it changes", async () => {
    const { core, feed, useAppStore } = await renderAt("/k8s/pod");
    await waitFor(() => expect(core.argsOf("k8s_watch_objects")).toHaveLength(1));
    feed()(page([viewed(row("api"))], true, true, "40"));
    await rowOf("api");
    await userEvent.click(screen.getByRole("button", { name: "Refresh" }));
    await waitFor(() => expect(core.argsOf("k8s_watch_objects")).toHaveLength(2));
    expect(core.argsOf("k8s_watch_objects")[1].target.resourceVersion).toBeNull();
    // The rows stay until the new list's last page.
    feed(1)(page([], true, false, "50"));
    expect(await rowOf("api")).toBeTruthy();

    act(() => useAppStore.getState().setCurrentK8sNamespace("other"));
    await waitFor(() => expect(core.argsOf("k8s_watch_objects")).toHaveLength(3));
    expect(core.argsOf("k8s_watch_objects")[2].target.namespace).toBe("other");
    const stopped = core.argsOf("k8s_stop_watch_objects").map((a) => a.watchId);
    expect(stopped).toContain(core.argsOf("k8s_watch_objects")[1].watchId);
    expect(screen.queryByRole("link", { name: "api" })).toBeNull();
  });
});

const detail = (extra: Partial<K8sPodDetail> = {}): K8sPodDetail => ({
  name: "web",
  namespace: "shop",
  node: "agent-1",
  status: "Running",
  ip: "10.42.0.9",
  qosClass: "Burstable",
  serviceAccount: null,
  labels: { app: "web" },
  annotations: {},
  containers: [
    {
      name: "nginx",
      image: "nginx:1.27",
      ready: true,
      restartCount: 2,
      state: "running",
      stateDetail: null,
      ports: [
        { name: null, containerPort: 8080, protocol: null, hostPort: null },
        { name: "dns", containerPort: 53, protocol: "UDP", hostPort: null },
      ],
      envCount: 1,
      mounts: ["/etc/config (ro)", "/data"],
      resources: { cpuRequest: "100m", cpuLimit: "200m", memoryRequest: "64Mi", memoryLimit: "128Mi" },
    },
    {
      name: "side",
      image: "side:1",
      ready: false,
      restartCount: 0,
      state: "waiting",
      stateDetail: "CrashLoopBackOff",
      ports: [{ name: null, containerPort: 8080, protocol: "TCP", hostPort: null }],
      envCount: 0,
      mounts: [],
      resources: { cpuRequest: null, cpuLimit: null, memoryRequest: "32Mi", memoryLimit: null },
    },
  ],
  conditions: [{ conditionType: "Ready", status: "False", reason: "ContainersNotReady", message: null, lastTransition: "2024-03-04T05:06:07+00:00" }],
  volumes: [
    { name: "cfg", volumeType: "ConfigMap", source: "cfg" },
    { name: "scratch", volumeType: "EmptyDir", source: null },
  ],
  events: [{ reason: "BackOff", message: "Back-off restarting", eventType: "Warning", involvedObject: "web", firstTimestamp: null, lastTimestamp: "2024-03-04T05:07:00+00:00", count: 4 }],
  createdAt: "2024-03-04T05:06:00+00:00",
  ...extra,
});

describe("the Pod Detail page", () => {
  it("shows the description and forwards the declared ports once each, ascending", async () => {
    const { core, router } = await renderAt("/k8s/pod/detail?name=web&namespace=shop", { k8s_describe_pod: () => detail() });
    expect(await screen.findByRole("heading", { name: "web" })).toBeTruthy();
    expect(core.argsOf("k8s_describe_pod")).toEqual([{ clusterId: "c1", namespace: "shop", podName: "web" }]);
    const fields = screen.getByTestId("pod-fields");
    for (const text of ["agent-1", "10.42.0.9", "Burstable", "-", "2024-03-04T05:06:00+00:00"]) expect(within(fields).getByText(text)).toBeTruthy();
    const nginx = screen.getByTestId("container-nginx");
    for (const text of ["8080/TCP, 53/UDP", "CPU: 100m/200m, Mem: 64Mi/128Mi", "/etc/config (ro)", "/data"]) expect(within(nginx).getByText(text)).toBeTruthy();
    expect(within(screen.getByTestId("container-side")).getByText("CPU: -/-, Mem: 32Mi/-")).toBeTruthy();
    expect(within(screen.getByTestId("container-side")).getByText("CrashLoopBackOff")).toBeTruthy();
    expect(within(screen.getByTestId("pod-events")).getByText("Warning")).toBeTruthy();
    const volumes = within(screen.getByTestId("pod-volumes"));
    for (const text of ["cfg", "ConfigMap", "scratch", "EmptyDir", "-"]) expect(volumes.getAllByText(text).length).toBeGreaterThan(0);
    expect(screen.queryByTestId("pod-annotations")).toBeNull();
    expect(within(screen.getByTestId("pod-labels")).getByText("app")).toBeTruthy();

    await userEvent.click(screen.getByRole("button", { name: "Port Forward" }));
    expect(router.state.location.pathname).toBe("/k8s/port-forward");
    expect(Object.fromEntries(new URLSearchParams(router.state.location.search))).toEqual({
      target_type: "Pod",
      target_name: "web",
      namespace: "shop",
      ports: "53,8080",
    });
  });

  it("reads the namespace default, shows its title until a description comes, and offers no terminal for a pod that is not running", async () => {
    const { core } = await renderAt("/k8s/pod/detail?name=job", {
      k8s_describe_pod: () => new Promise(() => {}),
    });
    expect(await screen.findByRole("heading", { name: "Pod Detail" })).toBeTruthy();
    await waitFor(() => expect(core.argsOf("k8s_describe_pod")).toEqual([{ clusterId: "c1", namespace: "default", podName: "job" }]));

    cleanup();
    await renderAt("/k8s/pod/detail?name=web&namespace=shop", {
      k8s_describe_pod: () => detail({ status: "Succeeded", containers: detail().containers.map((c) => ({ ...c, state: "terminated" })) }),
    });
    await screen.findByRole("heading", { name: "web" });
    expect((screen.getByRole("button", { name: "Terminal" }) as HTMLButtonElement).disabled).toBe(true);
  });
});
