import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import type {
  K8sCronJobDetail,
  K8sCronJobInfo,
  K8sDaemonSetDetail,
  K8sDeploymentInfo,
  K8sJobInfo,
  K8sPodInfo,
  K8sReplicaSetInfo,
  K8sStatefulSetDetail,
  K8sStatefulSetInfo,
} from "../../commands/k8s/workloads";
import { renderK8sAt } from "../../test/k8s-pages";
import { installPageHooks } from "../../test/page-hooks";

installPageHooks(async () => {
  await import("../../app/main-app");
  for (const page of ["./deployments-page", "./deployment-detail-page", "./stateful-sets-page", "./stateful-set-detail-page", "./daemon-set-detail-page",
    "./replica-sets-page", "./jobs-page", "./cron-jobs-page", "./cron-job-detail-page"])
    await import(/* @vite-ignore */ page);
});

const renderAt = renderK8sAt;

const rowOf = async (name: string) => (await screen.findByText(name, { selector: "a, span" })).closest("tr") as HTMLElement;
const refusal = (message: string) => () => {
  throw { type: "KubeClientError", message };
};

const deployment = (name: string, extra: Partial<K8sDeploymentInfo> = {}): K8sDeploymentInfo => ({
  name,
  namespace: "shop",
  ready: "3/5",
  upToDate: 5,
  available: 3,
  age: "<1m",
  strategy: "RollingUpdate",
  containerPorts: [
    { name: "http", containerPort: 80, protocol: "TCP", hostPort: null },
    { name: null, containerPort: 443, protocol: null, hostPort: null },
  ],
  ...extra,
});

describe("the Deployments page", () => {
  it("asks for nothing without a cluster", async () => {
    const { core } = await renderAt("/k8s/deployment", {}, null);
    expect(await screen.findByText("Connect")).toBeTruthy();
    expect(core.argsOf("k8s_watch_objects")).toHaveLength(0);
  });

  it("scales from the desired count, refuses a count that is no number or negative, and keeps the dialog on a failure", async () => {
    let fail = true;
    const { core, list } = await renderAt("/k8s/deployment", {
      k8s_scale_deployment: (a) => {
        if (fail) throw { type: "KubeClientError", message: "ApiError: quota exceeded" };
        return a && null;
      },
      k8s_list_deployments: () => [],
    });
    await list([deployment("web")]);
    expect(core.argsOf("k8s_watch_objects")[0].target).toMatchObject({ group: "apps", plural: "deployments", namespace: "shop", view: "deployment" });
    const row = await rowOf("web");
    for (const text of ["3/5", "RollingUpdate", "<1m"]) expect(within(row).getByText(text)).toBeTruthy();

    await userEvent.click(within(row).getByRole("button", { name: "Scale" }));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByText("Scale Deployment")).toBeTruthy();
    expect(within(dialog).getByText("Set the number of replicas for web")).toBeTruthy();
    const field = within(dialog).getByLabelText("Replicas") as HTMLInputElement;
    expect(field.value).toBe("5");
    for (const typed of ["-1", ""]) {
      await userEvent.clear(field);
      if (typed) await userEvent.type(field, typed);
      await userEvent.click(within(dialog).getByRole("button", { name: "Scale" }));
      expect(await screen.findByText("Invalid replica count")).toBeTruthy();
    }
    expect(core.argsOf("k8s_scale_deployment")).toHaveLength(0);

    await userEvent.clear(field);
    await userEvent.type(field, "7");
    await userEvent.click(within(dialog).getByRole("button", { name: "Scale" }));
    expect(await screen.findByText("Failed to scale deployment: ApiError: quota exceeded")).toBeTruthy();
    expect(screen.getByRole("dialog")).toBeTruthy();
    fail = false;
    await userEvent.click(within(dialog).getByRole("button", { name: "Scale" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(core.argsOf("k8s_scale_deployment").at(-1)).toEqual({ clusterId: "c1", namespace: "shop", name: "web", replicas: 7 });
    // The feed brings the change: no list fetched after it.
    expect(core.argsOf("k8s_list_deployments")).toHaveLength(0);
  });

  it("restarts without asking, shows a refusal, and forwards to the port-forwarding page", async () => {
    const { core, list, router } = await renderAt("/k8s/deployment", { k8s_restart_deployment: refusal("ApiError: forbidden") });
    await list([deployment("web")]);
    await userEvent.click(within(await rowOf("web")).getByRole("button", { name: "Restart" }));
    expect(await screen.findByText("Failed to restart deployment: ApiError: forbidden")).toBeTruthy();
    expect(core.argsOf("k8s_restart_deployment")).toEqual([{ clusterId: "c1", namespace: "shop", name: "web" }]);

    await userEvent.click(within(await rowOf("web")).getByRole("button", { name: "Forward" }));
    expect(router.state.location.pathname).toBe("/k8s/port-forward");
    expect(Object.fromEntries(new URLSearchParams(router.state.location.search))).toEqual({ target_type: "Deployment", target_name: "web", namespace: "shop" });
  });

  it("shows a deployment's detail with its declared ports", async () => {
    const { core } = await renderAt("/k8s/deployment/web%20app?namespace=shop", { k8s_get_deployment: () => deployment("web app") });
    const fields = await screen.findByTestId("deployment-fields");
    for (const text of ["shop", "3/5", "RollingUpdate", "<1m"]) expect(within(fields).getByText(text)).toBeTruthy();
    const ports = screen.getByTestId("container-ports");
    expect([...ports.children].map((b) => b.textContent)).toEqual(["80/TCP", "443/TCP"]);
    expect(core.argsOf("k8s_get_deployment")).toEqual([{ clusterId: "c1", namespace: "shop", name: "web app" }]);
  });
});

const podRow = (name: string): K8sPodInfo => ({
  name,
  namespace: "shop",
  status: "Running",
  ready: "1/1",
  restarts: 0,
  age: "2m",
  ip: null,
  node: null,
  containers: [
    { name: "db", image: "pg:16", ready: true, restartCount: 0, state: "running" },
    { name: "side", image: "s:1", ready: true, restartCount: 0, state: "running" },
  ],
});

describe("the stateful set pages", () => {
  const set = (extra: Partial<K8sStatefulSetDetail> = {}): K8sStatefulSetDetail => ({
    name: "db",
    namespace: "shop",
    ready: "1/2",
    age: "5m",
    images: ["pg:16"],
    updateStrategy: "RollingUpdate",
    serviceName: null,
    labels: { app: "db" },
    annotations: {},
    podTemplate: { containers: [{ name: "db", image: "pg:16", ports: [{ name: null, containerPort: 5432, protocol: null, hostPort: null }] }], labels: { app: "db" } },
    pods: [podRow("db-0")],
    events: [],
    createdAt: null,
    ...extra,
  });

  it("opens the detail from a row but not from its buttons", async () => {
    const row: K8sStatefulSetInfo = { name: "db", namespace: "shop", ready: "1/2", age: "<1m", images: ["pg:16", "pg:16"] };
    const { list, router } = await renderAt("/k8s/stateful-set", { k8s_restart_stateful_set: () => null });
    await list([row]);
    const tr = await rowOf("db");
    expect(within(tr).getByText("pg:16, pg:16")).toBeTruthy();
    await userEvent.click(within(tr).getByRole("button", { name: "Restart" }));
    expect(router.state.location.pathname).toBe("/k8s/stateful-set");
    await userEvent.click(within(tr).getByText("<1m"));
    expect(router.state.location.pathname).toBe("/k8s/stateful-set/db");
    expect(router.state.location.search).toBe("?namespace=shop");
  });

  it("shows the detail, its pods' tools, and no events table without events", async () => {
    const { router } = await renderAt("/k8s/stateful-set/db?namespace=shop", { k8s_get_stateful_set: () => set() });
    const fields = await screen.findByTestId("stateful-set-fields");
    expect(within(fields).getAllByText("-")).toHaveLength(2); // service name, created at
    // Outlined while the two counts differ.
    const badge = screen.getAllByText("1/2").find((e) => e.dataset.slot === "badge")!;
    expect(badge.className).not.toMatch(/bg-primary/);
    expect(screen.queryByTestId("workload-events")).toBeNull();
    expect(within(screen.getByTestId("pod-template")).getByText("5432/TCP")).toBeTruthy();
    const pods = screen.getByTestId("workload-pods");
    await userEvent.click(within(pods).getByRole("button", { name: "Logs" }));
    expect(router.state.location.pathname).toBe("/k8s/log");
    expect(Object.fromEntries(new URLSearchParams(router.state.location.search))).toEqual({ pod: "db-0", namespace: "shop", containers: "db,side", container: "db" });
  });

  it("keeps the record it had when a later read fails, and shows the Pods row without pods", async () => {
    let answer: () => unknown = () => set({ pods: [], events: [{ reason: "SuccessfulCreate", message: "create Pod db-0", eventType: "Normal", involvedObject: "db", firstTimestamp: null, lastTimestamp: null, count: 1 }] });
    await renderAt("/k8s/stateful-set/db?namespace=shop", { k8s_get_stateful_set: () => answer() });
    const pods = await screen.findByTestId("workload-pods");
    expect(within(pods).getByText("Pods")).toBeTruthy();
    expect(within(screen.getByTestId("workload-events")).getByText("create Pod db-0")).toBeTruthy();
    answer = refusal("ApiError: events forbidden");
    await userEvent.click(screen.getByRole("button", { name: "Refresh" }));
    expect(screen.getByTestId("workload-events")).toBeTruthy();
  });
});

describe("the daemon set detail", () => {
  it("shows tolerations, the node selector and restarts from its header", async () => {
    const detail: K8sDaemonSetDetail = {
      name: "agent",
      namespace: "shop",
      desired: 3,
      current: 3,
      ready: 2,
      updateStrategy: "OnDelete",
      nodeSelector: null,
      tolerations: ["node-role.kubernetes.io/control-plane:NoSchedule", ":"],
      labels: {},
      annotations: { note: "x" },
      podTemplate: { containers: [], labels: {} },
      pods: [],
      events: [],
      createdAt: "2024-01-01T00:00:00+00:00",
      age: "400d",
    };
    const { core } = await renderAt("/k8s/daemon-set/agent?namespace=shop", { k8s_get_daemon_set: () => detail, k8s_restart_daemon_set: refusal("ApiError: nope") });
    const tolerations = await screen.findByTestId("tolerations");
    expect([...tolerations.children].map((b) => b.textContent)).toEqual(["node-role.kubernetes.io/control-plane:NoSchedule", ":"]);
    expect(screen.queryByTestId("labels")).toBeNull();
    expect(within(screen.getByTestId("annotations")).getByText("note=x")).toBeTruthy();
    expect(within(screen.getByTestId("daemon-set-fields")).getByText("OnDelete")).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Restart" }));
    expect(await screen.findByText("Failed to restart daemon set: ApiError: nope")).toBeTruthy();
    // A failed restart reads nothing again.
    expect(core.argsOf("k8s_get_daemon_set")).toHaveLength(1);
  });
});

it("opens and closes a replica set's containers on a click of its row", async () => {
  const set: K8sReplicaSetInfo = {
    name: "web-abc",
    namespace: "shop",
    desired: 2,
    current: 2,
    ready: 1,
    owner: null,
    age: "1h",
    podTemplate: { containers: [{ name: "nginx", image: "nginx:1", ports: [{ name: null, containerPort: 8080, protocol: null, hostPort: null }] }], labels: {} },
  };
  const { list } = await renderAt("/k8s/replica-set");
  await list([set]);
  const tr = await rowOf("web-abc");
  expect(within(tr).getByText("-")).toBeTruthy();
  expect(screen.queryByTestId("replica-set-containers")).toBeNull();
  await userEvent.click(tr);
  const containers = await screen.findByTestId("replica-set-containers");
  expect(within(containers).getByText("8080/TCP")).toBeTruthy();
  expect(tr.getAttribute("aria-expanded")).toBe("true");
  await userEvent.click(tr);
  await waitFor(() => expect(screen.queryByTestId("replica-set-containers")).toBeNull());
});

describe("the Jobs page", () => {
  const job = (name: string, extra: Partial<K8sJobInfo> = {}): K8sJobInfo => ({ name, namespace: "shop", completions: "3/3", duration: "42s", status: "Complete", age: "1m", ...extra });

  it("deletes after its own confirmation and keeps the dialog on a refusal", async () => {
    let refuse = true;
    const { core, list } = await renderAt("/k8s/job", {
      k8s_delete_job: () => {
        if (refuse) throw { type: "KubeClientError", message: "ApiError: jobs.batch \"pi\" not found" };
        return null;
      },
    });
    await list([job("pi"), job("run", { completions: "0/1", duration: null, status: "Running" })]);
    const running = await rowOf("run");
    expect(within(running).getByText("-")).toBeTruthy();
    await userEvent.click(within(await rowOf("pi")).getByRole("button", { name: "Delete" }));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByText("Are you sure you want to delete job pi?")).toBeTruthy();
    await userEvent.click(within(dialog).getByRole("button", { name: "Delete" }));
    expect(await screen.findByText('Failed to delete job: ApiError: jobs.batch "pi" not found')).toBeTruthy();
    expect(screen.getByRole("dialog")).toBeTruthy();
    refuse = false;
    await userEvent.click(within(dialog).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(core.argsOf("k8s_delete_job")).toEqual([
      { clusterId: "c1", namespace: "shop", name: "pi" },
      { clusterId: "c1", namespace: "shop", name: "pi" },
    ]);
  });

  it("watches nothing while no namespace is chosen", async () => {
    const { core, useAppStore } = await renderAt("/k8s/job");
    await waitFor(() => expect(core.argsOf("k8s_watch_objects")).toHaveLength(1));
    act(() => useAppStore.setState({ currentK8sNamespace: "" }));
    await waitFor(() => expect(core.argsOf("k8s_stop_watch_objects")).toHaveLength(1));
    expect(core.argsOf("k8s_watch_objects")).toHaveLength(1);
  });
});

describe("the cron job pages", () => {
  const cron = (extra: Partial<K8sCronJobInfo> = {}): K8sCronJobInfo => ({
    name: "backup",
    namespace: "shop",
    schedule: "0 3 * * *",
    suspend: false,
    lastSchedule: null,
    active: 0,
    age: "1d",
    ...extra,
  });

  it("suspends or resumes by the row's flag and shows the trigger's refusal", async () => {
    const { core, list } = await renderAt("/k8s/cron-job", {
      k8s_suspend_cron_job: () => null,
      k8s_trigger_cron_job: refusal("CronJob has no job template"),
    });
    await list([cron(), cron({ name: "paused", suspend: true })]);
    await userEvent.click(within(await rowOf("backup")).getByRole("button", { name: "Suspend" }));
    await userEvent.click(within(await rowOf("paused")).getByRole("button", { name: "Resume" }));
    expect(core.argsOf("k8s_suspend_cron_job").map((a) => [a.name, a.suspend])).toEqual([
      ["backup", true],
      ["paused", false],
    ]);
    expect(within(await rowOf("paused")).getByText("true")).toBeTruthy();
    await userEvent.click(within(await rowOf("backup")).getByRole("button", { name: "Trigger" }));
    expect(await screen.findByText("Failed to trigger cron job: CronJob has no job template")).toBeTruthy();
  });

  it("shows the detail's limits and recent jobs, and reads it again after a trigger", async () => {
    const detail: K8sCronJobDetail = {
      ...cron({ suspend: true, lastSchedule: "2024-05-02T03:00:00+00:00" }),
      concurrencyPolicy: "Allow",
      successfulJobsHistoryLimit: 3,
      failedJobsHistoryLimit: 1,
      labels: {},
      annotations: {},
      recentJobs: [
        { name: "backup-28575540", namespace: "shop", completions: "1/1", duration: "5s", status: "Complete", age: "1d" },
        { name: "backup-28576980", namespace: "shop", completions: "0/1", duration: null, status: "Failed", age: "1d" },
      ],
      events: [],
      createdAt: null,
    };
    const { core } = await renderAt("/k8s/cron-job/backup?namespace=shop", { k8s_get_cron_job: () => detail, k8s_trigger_cron_job: () => null });
    const fields = await screen.findByTestId("cron-job-fields");
    for (const text of ["Allow", "3", "1", "2024-05-02T03:00:00+00:00"]) expect(within(fields).getByText(text)).toBeTruthy();
    expect(screen.getByText("Suspended")).toBeTruthy();
    const recent = screen.getByTestId("recent-jobs");
    expect(within(recent).getByText("Failed")).toBeTruthy();
    expect(within(recent).getByText("-")).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Trigger" }));
    await waitFor(() => expect(core.argsOf("k8s_get_cron_job")).toHaveLength(2));
    expect(core.argsOf("k8s_trigger_cron_job")).toEqual([{ clusterId: "c1", namespace: "shop", name: "backup" }]);
  });
});
