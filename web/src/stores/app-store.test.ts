// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeCore, type FakeCore } from "../test/fake-core";
import type { AllContainersStats } from "../commands/stats";

let core: FakeCore;
let app: typeof import("./app");
let settings: typeof import("./settings-store");

async function start(answers: Record<string, (a?: any) => unknown> = {}) {
  vi.resetModules();
  core = installFakeCore({ set_log_level: () => null, set_current_container_id: () => null, ...answers });
  (await import("../i18n")).initI18n();
  settings = await import("./settings-store");
  await settings.loadSettings();
  app = await import("./app");
  await app.useAppStore.getState().initDBInstance();
}

const container = (Id: string, State = "running", extra = {}) => ({ Id, Names: [Id], State, Image: "nginx", ImageID: `sha-${Id}`, ...extra });
const totals = (rx: number, tx: number, read: number, write: number, cpu = 1, mem = 2048): AllContainersStats => ({
  containers: [],
  total_cpu_percent: cpu,
  total_memory_usage: mem,
  total_memory_limit: 0,
  total_network_rx: rx,
  total_network_tx: tx,
  total_block_read: read,
  total_block_write: write,
});

beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
afterEach(() => vi.useRealTimers());

describe("containers", () => {
  it("fetches the shown list, then all ids, and keeps the backups of stopped containers", async () => {
    await start({
      list_container: (a) => (a.options.all ? [container("run1"), container("stop1", "exited")] : [container("run1")]),
    });
    const { upgradeBackupService } = await import("../db/upgrade-backup-service");
    await upgradeBackupService.insert("LOCALHOST", "stop1", "old", "web", false);
    await upgradeBackupService.insert("LOCALHOST", "gone", "old2", "db", true);
    await app.useAppStore.getState().fetchContainers();
    await vi.waitFor(() => expect(Object.keys(app.useAppStore.getState().upgradeBackups)).toEqual(["stop1"]));
    expect(core.argsOf("list_container")).toEqual([{ options: { all: false } }, { options: { all: true } }]);
    expect(app.useAppStore.getState().containers.map((c) => c.Id)).toEqual(["run1"]);
  });

  it("an engine without containers removes every backup row of the host, and a failed list keeps the old one", async () => {
    let fail = false;
    await start({
      list_container: () => {
        if (fail) throw { type: "DockerError", message: "down" };
        return [];
      },
    });
    const { upgradeBackupService } = await import("../db/upgrade-backup-service");
    await upgradeBackupService.insert("LOCALHOST", "x", "y", "z", false);
    app.useAppStore.setState({ containers: [container("kept")] });
    fail = true;
    await app.useAppStore.getState().fetchContainers();
    expect(app.useAppStore.getState().containers.map((c) => c.Id)).toEqual(["kept"]);
    fail = false;
    await app.useAppStore.getState().fetchContainers();
    await vi.waitFor(async () => expect(await upgradeBackupService.getAll("LOCALHOST")).toEqual([]));
  });

  it("checks an image shared by three containers once and spreads an upgradable result", async () => {
    await start({ check_image_upgrade: () => ({ upgradable: true, remote_digest: "r", local_digest: "l" }) });
    const same = { Image: "nginx", ImageID: "sha-1" };
    app.useAppStore.setState({ containers: [container("a", "running", same), container("b", "running", same), container("c", "exited", same)] });
    await app.useAppStore.getState().autoCheckUpgrades();
    expect(core.argsOf("check_image_upgrade")).toHaveLength(1);
    expect(Object.values(app.useAppStore.getState().upgradeStatus)).toEqual(Array(3).fill({ state: "upgradable", remoteDigest: "r", localDigest: "l" }));
  });
});

describe("statistics polling", () => {
  it("turns counters into rates per second, never negative, and keeps the last 60 samples", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    const readings = [totals(100, 50, 10, 5), totals(300, 80, 10, 9), totals(20, 90, 40, 9)];
    let n = 0;
    await start({ all_containers_stats: () => readings[Math.min(n++, readings.length - 1)] });
    const store = app.useAppStore.getState();
    store.startResourceStatsPolling();
    await vi.advanceTimersByTimeAsync(0);
    expect(app.useAppStore.getState().resourceHistory).toHaveLength(1);
    store.startResourceStatsPolling();
    await vi.advanceTimersByTimeAsync(10000);
    await vi.advanceTimersByTimeAsync(10000);
    const history = app.useAppStore.getState().resourceHistory;
    expect(history.map((s) => [s.networkRx, s.networkTx, s.diskRead, s.diskWrite])).toEqual([
      [0, 0, 0, 0],
      [20, 3, 0, 0.4],
      [0, 1, 3, 0],
    ]);
    for (let i = 0; i < 60; i++) await vi.advanceTimersByTimeAsync(10000);
    expect(app.useAppStore.getState().resourceHistory).toHaveLength(60);
    expect(core.argsOf("all_containers_stats").length).toBe(63);
    app.useAppStore.getState().stopResourceStatsPolling();
    expect(app.useAppStore.getState().resourceStatsInterval).toBeNull();
  });

  it("an unreachable engine fails the start-up state and nothing polls", async () => {
    await start({
      check_docker_cli_installed: () => true,
      list_container: () => [],
      list_compose_projects: () => [],
      list_image: () => {
        throw { type: "DockerError", message: "Cannot connect" };
      },
      overview_stats: () => ({ container: { total: 0, running: 0 }, image: { total: 0, size: 0, in_use: 0 } }),
      docker_info: () => ({}),
      list_tunnels: () => [],
    });
    await expect((await import("./start-up")).initDockerState()).rejects.toEqual({ type: "DockerError", message: "Cannot connect" });
    expect(app.useAppStore.getState().resourceStatsInterval).toBeNull();
    expect(core.argsOf("update_tray_menu")).toEqual([]);
  });
});

describe("tray summary", () => {
  it("is built from both stores", async () => {
    await start({ update_tray_menu: () => null });
    const { buildTraySummary } = await import("./start-up/tray-sync");
    settings.useSettingsStore.getState().setLastSelectedHostId("deleted-host");
    const summary = buildTraySummary({
      ...app.useAppStore.getState(),
      containers: [container("abcdef0123456789", "running", { Names: [] }), container("web"), container("db", "exited")],
      containerStats: { total: 3, running: 2 },
      resourceStats: totals(0, 0, 0, 0, 12.5, 1572864),
      dockerInfo: { ID: "x" },
    });
    expect(summary).toEqual({
      containers: [
        { id: "abcdef0123456789", name: "abcdef012345" },
        { id: "web", name: "web" },
      ],
      runningCount: 2,
      totalCount: 3,
      cpuUsage: "13%",
      memoryUsage: "2M",
      hosts: [{ id: "LOCALHOST", name: "Localhost" }],
      activeHostId: "deleted-host",
      activeHostName: "Localhost",
      language: "en",
      connected: true,
      trayStyle: "icon",
    });
    expect(buildTraySummary(app.useAppStore.getState())).toMatchObject({ cpuUsage: "N/A", memoryUsage: "N/A", connected: false });
  });

  it("sends when a watched field changes and when the tray style changes, with one subscription per page", async () => {
    await start({ update_tray_menu: () => null });
    const { startTraySync } = await import("./start-up/tray-sync");
    startTraySync();
    startTraySync();
    expect(core.argsOf("update_tray_menu")).toHaveLength(2);
    app.useAppStore.setState({ containers: [] });
    expect(core.argsOf("update_tray_menu")).toHaveLength(3);
    app.useAppStore.setState({ images: [] });
    expect(core.argsOf("update_tray_menu")).toHaveLength(3);
    settings.useSettingsStore.getState().setTrayStyle("stats");
    settings.useSettingsStore.getState().setShowAllContainers(true);
    expect(core.argsOf("update_tray_menu").map((a) => a.data.trayStyle)).toEqual(["icon", "icon", "icon", "stats"]);
  });
});

describe("application log and tunnels", () => {
  it("keeps the newest 5000 log entries", async () => {
    await start();
    const { addAppLog } = app.useAppStore.getState();
    for (let i = 0; i < 5001; i++) addAppLog({ level: 3, message: `m${i}` });
    const logs = app.useAppStore.getState().appLogs;
    expect(logs).toHaveLength(5000);
    expect(logs[0]).toMatchObject({ id: 2, message: "m1" });
  });

  it("a tunnel neither reported active nor listed with an address times out after 35 s", async () => {
    vi.useFakeTimers();
    await start({
      create_tunnels: () => null,
      list_tunnels: () => [
        { containerId: "c", hostIp: "0.0.0.0", hostPort: 81, containerPort: 80, url: "https://b.example" },
        { containerId: "c", hostIp: "0.0.0.0", hostPort: 82, containerPort: 80, url: "" },
      ],
    });
    const done = app.useAppStore.getState().createTunnels("c", [
      { hostIp: "0.0.0.0", hostPort: 80, containerPort: 80 },
      { hostIp: "0.0.0.0", hostPort: 81, containerPort: 80 },
      { hostIp: "0.0.0.0", hostPort: 82, containerPort: 80 },
    ]);
    await vi.advanceTimersByTimeAsync(0);
    await done;
    await vi.advanceTimersByTimeAsync(35000);
    expect(app.useAppStore.getState().tunnels.map((t) => [t.hostPort, t.status, t.url, t.error])).toEqual([
      [80, "error", "", "Tunnel startup timed out"],
      [81, "active", "https://b.example", undefined],
      [82, "error", "", "Tunnel startup timed out"],
    ]);
  });

  it("a reload lists a tunnel without its address as starting, not active", async () => {
    await start({
      list_tunnels: () => [
        { containerId: "c", hostIp: "", hostPort: 81, containerPort: 80, url: "https://b.example" },
        { containerId: "c", hostIp: "", hostPort: 82, containerPort: 80, url: "" },
      ],
    });
    await app.useAppStore.getState().refreshTunnels();
    expect(app.useAppStore.getState().tunnels.map((t) => [t.hostPort, t.status])).toEqual([
      [81, "active"],
      [82, "starting"],
    ]);
  });
});

describe("Kubernetes slices", () => {
  it("without a cluster the namespace fetch sends nothing", async () => {
    await start();
    await app.useAppStore.getState().fetchK8sNamespaces();
    expect(core.commands().filter((c) => c.startsWith("k8s_"))).toEqual([]);
  });

  it.each([
    [["default", "kube-system", "dev"], "dev", "dev"],
    [["default", "kube-system"], "deleted", "default"],
    [["kube-system", "apps"], "deleted", "kube-system"],
    [[], undefined, "default"],
  ])("namespaces %j with %s stored choose %s", async (names, stored, chosen) => {
    await start({ k8s_list_namespaces: () => names });
    if (stored) settings.useSettingsStore.getState().setK8sNamespaceForCluster("c1", stored);
    app.useAppStore.setState({ currentK8sClusterId: "c1" });
    await app.useAppStore.getState().fetchK8sNamespaces();
    expect(app.useAppStore.getState().currentK8sNamespace).toBe(chosen);
  });

  it("lists an imported cluster once, connects by id and refuses an unknown id", async () => {
    await start({
      k8s_list_clusters: () => [{ id: "kube-a", name: "a", clusterType: "k3d", status: "running", context: "k3d-a" }],
      k8s_connect_cluster: () => null,
      k8s_list_namespaces: () => ["default"],
    });
    settings.useSettingsStore.getState().upsertImportedK8sCluster({ id: "kube-a", name: "a", clusterType: "kubeconfig", status: "running", context: "x", kubeconfigPath: "/k" });
    settings.useSettingsStore.getState().upsertImportedK8sCluster({ id: "kube-b", name: "b", clusterType: "kubeconfig", status: "running", context: "y", kubeconfigPath: "/k2" });
    await app.useAppStore.getState().fetchK8sClusters();
    expect(app.useAppStore.getState().k8sClusters.map((c) => `${c.id}:${c.clusterType}`)).toEqual(["kube-a:k3d", "kube-b:kubeconfig"]);
    await expect(app.useAppStore.getState().connectK8sCluster("nope")).rejects.toThrow("Cluster nope not found");
    expect(core.argsOf("k8s_connect_cluster")).toEqual([]);
    await app.useAppStore.getState().connectK8sCluster("kube-b");
    expect(core.argsOf("k8s_connect_cluster")).toEqual([{ clusterId: "kube-b", clusterType: "kubeconfig", context: "y", path: "/k2" }]);
    expect(app.useAppStore.getState()).toMatchObject({ currentMode: "k8s", currentK8sClusterId: "kube-b", k8sNamespaces: ["default"] });
    expect(settings.useSettingsStore.getState().lastSelectedK8sClusterId).toBe("kube-b");
  });

  describe("restoring the last cluster at start", () => {
    const dns = { k8s_dns_set_config: () => null, k8s_dns_get_status: () => ({ running: false }), k8s_dns_check_system_config: () => false };
    const restore = async () => (await import("./start-up")).initLastK8sCluster();

    it("without a cluster chosen before sends only the stored DNS settings", async () => {
      await start({ k8s_list_clusters: () => [], ...dns });
      settings.useSettingsStore.getState().setDnsSuffix("lab.test");
      settings.useSettingsStore.getState().setDnsPort(5454);
      await restore();
      expect(core.commands().filter((c) => c.startsWith("k8s_") && c !== "k8s_dns_get_status" && c !== "k8s_dns_check_system_config")).toEqual([
        "k8s_dns_set_config",
      ]);
      expect(core.argsOf("k8s_dns_set_config")).toEqual([{ suffix: "lab.test", port: 5454 }]);
    });

    it.each([
      ["a listed cluster becomes current", "k3d-a", "k3d-a"],
      ["a cluster gone from the list stays unset", "k3d-gone", null],
    ])("%s, in docker mode and unconnected, and the DNS settings go out", async (_, last, current) => {
      await start({ k8s_list_clusters: () => [{ id: "k3d-a", name: "a", clusterType: "k3d", status: "running", context: "k3d-a" }], ...dns });
      await settings.useSettingsStore.getState().setLastSelectedK8sClusterId(last);
      settings.useSettingsStore.getState().setDnsSuffix("cluster.test");
      settings.useSettingsStore.getState().setDnsPort(5454);
      await restore();
      expect(app.useAppStore.getState()).toMatchObject({ currentK8sClusterId: current, currentMode: "docker" });
      expect(core.argsOf("k8s_connect_cluster")).toEqual([]);
      expect(core.argsOf("k8s_dns_set_config")).toEqual([{ suffix: "cluster.test", port: 5454 }]);
      expect(core.argsOf("k8s_dns_get_status")).toHaveLength(1);
    });

    it("ignores a failing cluster list and a DNS responder that cannot be set", async () => {
      await start({
        k8s_list_clusters: () => {
          throw { type: "Other", message: "no k3d" };
        },
        k8s_dns_set_config: () => {
          throw { type: "Other", message: "port in use" };
        },
      });
      await settings.useSettingsStore.getState().setLastSelectedK8sClusterId("k3d-a");
      await expect(restore()).resolves.toBeUndefined();
      expect(app.useAppStore.getState().currentK8sClusterId).toBeNull();
      expect(core.argsOf("k8s_dns_set_config")).toHaveLength(1);
    });
  });

  it("checks for a k3d update at most once a day unless forced", async () => {
    await start({ k8s_check_k3d_update: () => ({ currentVersion: "5.6.0", latestVersion: "5.7.0", hasUpdate: true }) });
    const s = app.useAppStore.getState();
    await s.checkK3dUpdate();
    await s.checkK3dUpdate();
    await s.checkK3dUpdate(true);
    expect(core.argsOf("k8s_check_k3d_update")).toHaveLength(2);
  });
});
