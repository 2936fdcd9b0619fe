// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeCore, type FakeCore } from "../test/fake-core";

let core: FakeCore;
let m: typeof import(".");

const ok = () => null;
beforeEach(async () => {
  vi.resetModules();
  core = installFakeCore({
    stop_container: ok,
    restart_container: ok,
    remove_container: ok,
    pull_image: () => ({ cancelled: false }),
    probe_runtime_socket: () => ({ reachable: true }),
    k8s_import_kubeconfig: () => ({ id: "kube-x" }),
    k8s_connect_cluster: ok,
    k8s_helm_list_releases: () => [],
    socket_forward: ok,
  });
  m = await import(".");
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("argument objects", () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ["stop without options", () => m.containerCommands.stopContainer("web"), "stop_container", { name: "web" }],
    ["stop with a timeout", () => m.containerCommands.stopContainer("web", { timeout: 10 }), "stop_container", { name: "web", timeout: 10 }],
    ["restart spreads its options", () => m.containerCommands.restartContainer("db", { timeout: 3 }), "restart_container", { name: "db", timeout: 3 }],
    ["remove nests its options", () => m.containerCommands.removeContainer("db", { force: true, v: false }), "remove_container", { name: "db", options: { force: true, v: false } }],
    ["probe trims the path", () => m.runtimeCommands.probeSocketEndpoint({ path: "  /run/docker.sock \n", preference: "auto" }), "probe_runtime_socket", { path: "/run/docker.sock", preference: "auto" }],
    ["probe without a path sends the empty text", () => m.runtimeCommands.probeSocketEndpoint({ preference: "podman" }), "probe_runtime_socket", { path: "", preference: "podman" }],
    ["kubeconfig import without a path", () => m.k8sClusterCommands.importKubeconfig("dev"), "k8s_import_kubeconfig", { context: "dev", path: null }],
    [
      "connect takes the record's kubeconfig path, null without one",
      () => m.k8sClusterCommands.connectCluster({ id: "k3d-a", name: "a", clusterType: "k3d", status: "running", context: "k3d-a" }),
      "k8s_connect_cluster",
      { clusterId: "k3d-a", clusterType: "k3d", context: "k3d-a", path: null },
    ],
    ["helm releases of all namespaces", () => m.helmCommands.listReleases("c1"), "k8s_helm_list_releases", { clusterId: "c1", namespace: null }],
  ])("%s", async (_name, call, cmd, args) => {
    await call();
    expect(core.argsOf(cmd)).toEqual([args]);
  });
});

describe("behaviour", () => {
  it("a batch stop where the second fails settles three outcomes in order", async () => {
    vi.resetModules();
    core = installFakeCore({
      stop_container: (a: any) => {
        if (a.name === "b") throw { type: "DockerError", message: "no such container" };
        return null;
      },
    });
    m = await import(".");
    const outcomes = await m.containerCommands.batchStopContainers(["a", "b", "c"], { timeout: 5 });
    expect(outcomes.map((o) => o.status)).toEqual(["fulfilled", "rejected", "fulfilled"]);
    expect((outcomes[1] as PromiseRejectedResult).reason).toEqual({ type: "DockerError", message: "no such container" });
    expect(core.argsOf("stop_container").map((a) => a.name)).toEqual(["a", "b", "c"]);
  });

  it("a pull without a task id sends a fresh UUID and null credentials when none are stored", async () => {
    const { useAppStore } = await import("../stores/app");
    // The start-up tells pulls where the stored logins are.
    await import("../stores/start-up");
    await useAppStore.getState().initDBInstance();
    await m.imageCommands.pullImage("nginx");
    await m.imageCommands.pullImage("nginx", undefined, undefined, undefined, "my-task");
    const [first, second] = core.argsOf("pull_image");
    expect(first.taskId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(first.credentials).toBeNull();
    expect(first.channel).toMatch(/^__CHANNEL__:\d+$/);
    expect(second.taskId).toBe("my-task");
  });

  it("a pull before the database is open is refused and not sent", async () => {
    await expect(m.imageCommands.pullImage("nginx")).rejects.toThrow("Database not initialized");
    expect(core.argsOf("pull_image")).toEqual([]);
  });

  it.each([
    ["cancelBackup", () => m.containerCommands.cancelBackup("c1")],
    ["stopStats", () => m.statsCommands.stopStats("c1")],
    ["overviewStats", () => m.statsCommands.overviewStats()],
    ["stopEvents", () => m.eventCommands.stopEvents()],
    ["setCurrentContainerId", () => m.containerCommands.setCurrentContainerId("c1")],
  ])("%s resolves with nothing when the core refuses", async (_name, call) => {
    await expect(call()).resolves.toBeUndefined();
  });

  it("a failing analytics service never stops an action", async () => {
    vi.resetModules();
    core = installFakeCore({ stop_container: ok, "plugin:posthog|get_config": () => ({ apiKey: "phc_x", apiHost: "https://events.example", options: {} }), "plugin:posthog|get_distinct_id": () => "" });
    m = await import(".");
    const { analyticsTracker } = await import("../analytics/tracker");
    vi.stubGlobal("fetch", vi.fn(async () => { throw new TypeError("network down"); }));
    await analyticsTracker.init();
    expect(analyticsTracker.isReady()).toBe(true);
    await m.containerCommands.stopContainer("web");
    expect(core.argsOf("stop_container")).toEqual([{ name: "web" }]);
    vi.unstubAllGlobals();
  });

  it("forward records the connection and returns a promise of the call; its outcome comes on the channel", async () => {
    const seen: unknown[] = [];
    const result = m.forwardCommands.forward({ type: "local", data: null }, (r) => seen.push(r));
    expect(result).toBeInstanceOf(Promise);
    const [args] = core.argsOf("socket_forward");
    expect(args).toEqual({ client: { type: "local", data: null }, onEvent: expect.stringMatching(/^__CHANNEL__:\d+$/) });
    core.deliver(Number(String(args.onEvent).split(":")[1]), { index: 0, message: { success: true, data: { status: "forwarding" } } });
    expect(seen).toEqual([{ success: true, data: { status: "forwarding" } }]);
  });
});
