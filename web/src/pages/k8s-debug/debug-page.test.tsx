import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { K8sDebugContainerPort, K8sDebugSession, K8sDnsStatus, K8sPodInfo } from "../../commands/generated/types";
import { installFakeCore } from "../../test/fake-core";
import { installPageHooks } from "../../test/page-hooks";
import { connectionParams, containerChoices, keptContainer, readDebugPort, sessionDomain, splitPodValue } from "./debug-rules";

installPageHooks(async () => {
  await import("../../app/main-app");
  await import("./debug-page");
});

const LAUNCH =
  '{\n  "configurations": [\n    {\n      "localRoot": "${workspaceFolder}",\n      "name": "K8s Debug: web-0 (default)",\n' +
  '      "port": 9229,\n      "remoteRoot": "/app",\n      "request": "attach",\n      "type": "node"\n    }\n  ],\n  "version": "0.2.0"\n}';

const session = (extra: Partial<K8sDebugSession> = {}): K8sDebugSession => ({
  sessionId: "0b6f0f3e-0000-4000-8000-000000000001",
  podName: "web-0",
  container: "app",
  namespace: "default",
  clusterId: "c1",
  preset: { name: "Node.js", debugPort: 9229, protocol: "Inspector", vscodeType: "node", remoteRoot: "/app" },
  localPort: 9229,
  remotePort: 9229,
  forwardId: "c1:default:web-0:9229",
  status: "active",
  launchConfig: LAUNCH,
  ...extra,
});
const dns = (running: boolean, forwardId = "c1:default:web-0:9229"): K8sDnsStatus => ({
  running,
  port: 5353,
  suffix: "k8s.local",
  records: [{ forwardId, targetName: "web-0", targetType: "Pod", namespace: "default", domain: "web-0.default.k8s.local", localPort: 9229 }],
});
const pod = (name: string, containers: string[] = ["app"]) => ({ name, namespace: "default", containers: containers.map((c) => ({ name: c })) }) as unknown as K8sPodInfo;
const port = (containerName: string, p: number): K8sDebugContainerPort => ({ containerName, port: p, protocol: "TCP", name: null });

async function open(answers: Record<string, (args?: any) => unknown>) {
  vi.resetModules();
  window.__TARNOWICK_OS_PLATFORM__ = "linux";
  const core = installFakeCore({
    set_log_level: () => null,
    update_global_shortcut: () => null,
    list_container: () => [],
    k8s_list_namespaces: () => ["default"],
    k8s_list_port_forwards: () => [],
    k8s_dns_get_status: () => dns(false),
    k8s_list_pods: () => [pod("web-0", ["app", "sidecar"])],
    k8s_list_container_ports: () => [],
    k8s_debug_list_sessions: () => [],
    ...answers,
  });
  (await import("../../i18n")).initI18n();
  const store = await import("../../stores/settings-store");
  await store.loadSettings();
  const { useAppStore } = await import("../../stores/app");
  useAppStore.setState({ currentMode: "k8s", currentK8sClusterId: "c1", currentK8sNamespace: "default", k8sNamespaces: ["default"] });
  const { MainApp, createAppRouter } = await import("../../app/main-app");
  render(<MainApp router={createAppRouter("/k8s/debug")} />);
  return { core, useAppStore };
}

async function choosePod(user: ReturnType<typeof userEvent.setup>, name: string, filter = name) {
  await user.click(await screen.findByRole("combobox", { name: "Target Pod" }));
  await user.type(screen.getByTestId("searchable-select-filter"), filter);
  await waitFor(() => expect(screen.getAllByTestId("searchable-select-option").map((o) => o.textContent)).toEqual([name]));
  await user.click(screen.getByTestId("searchable-select-option"));
}

describe("the debug page's rules", () => {
  it.each([
    ["9229", 9229],
    ["9229.5", 9229],
    ["80x", 80],
    ["", null],
    ["x1", null],
  ])("the port field %j reads as %j", (text, n) => expect(readDebugPort(text)).toBe(n));

  it("takes containers from the declared ports, else from the pod list, and keeps a still offered choice", () => {
    expect(containerChoices([port("app", 9229), port("app", 8080), port("side", 1)], pod("p", ["x"]))).toEqual(["app", "side"]);
    expect(containerChoices([], pod("p", ["x", "y"]))).toEqual(["x", "y"]);
    expect(containerChoices([], undefined)).toEqual([]);
    expect(keptContainer("side", ["app", "side"])).toBe("side");
    expect(keptContainer("gone", ["app", "side"])).toBe("app");
    expect(keptContainer("app", [])).toBe("");
    expect(splitPodValue("ns/web-0")).toEqual({ namespace: "ns", name: "web-0" });
    expect(splitPodValue("web-0")).toEqual({ namespace: "web-0", name: "" });
  });

  it("writes the connection parameters, the domain line only while the forward's name is served", async () => {
    const { initI18n, i18n } = await import("../../i18n");
    initI18n();
    const t = i18n.getFixedT("en", "kubernetes") as unknown as (k: string, v: Record<string, unknown>) => string;
    const s = session({ localPort: 40001 });
    const base = "Target: web-0 / app\nProtocol: Inspector\nLocal Port: 127.0.0.1:40001\nRemote Port: 9229";
    expect(connectionParams(s, sessionDomain(s, dns(true)), t)).toBe(`${base}\nDomain: web-0.default.k8s.local:40001`);
    expect(connectionParams(s, sessionDomain(s, dns(false)), t)).toBe(base);
    expect(connectionParams(s, sessionDomain(s, dns(true, "other")), t)).toBe(base);
  });
});

describe("the debug page", () => {
  it("resets port and path with a preset, keeps them for Custom, refuses an empty port and starts on the leading digits", async () => {
    const user = userEvent.setup();
    const started = session();
    let sessions: K8sDebugSession[] = [];
    const { core } = await open({
      k8s_list_container_ports: () => [],
      k8s_debug_start: () => {
        sessions = [started];
        return started;
      },
      k8s_debug_list_sessions: () => sessions,
    });
    expect(await screen.findByText("Debug Assistant")).toBeTruthy();
    expect(screen.getByText("No active debug sessions")).toBeTruthy();
    expect((screen.getByTestId("debug-start") as HTMLButtonElement).disabled).toBe(true);
    await choosePod(user, "web-0");
    // No declared ports: the pod list's containers are offered, the first one taken.
    await waitFor(() => expect(screen.getByTestId("debug-container").textContent).toBe("app"));
    await waitFor(() => expect(core.argsOf("k8s_list_container_ports")).toEqual([{ clusterId: "c1", namespace: "default", podName: "web-0" }]));

    const portField = screen.getByTestId("debug-port") as HTMLInputElement;
    const pathField = screen.getByTestId("debug-path") as HTMLInputElement;
    await user.clear(portField);
    await user.type(portField, "9000");
    await user.click(screen.getByTestId("debug-preset"));
    await user.click(await screen.findByRole("option", { name: "Go (Delve)" }));
    expect([portField.value, pathField.value]).toEqual(["2345", "/app"]);
    await user.clear(pathField);
    await user.type(pathField, "/src");
    await user.click(screen.getByTestId("debug-preset"));
    await user.click(await screen.findByRole("option", { name: "Custom" }));
    expect([portField.value, pathField.value]).toEqual(["2345", "/src"]);

    await user.clear(portField);
    await user.click(screen.getByTestId("debug-start"));
    expect(await screen.findByText("Invalid debug port")).toBeTruthy();
    expect(core.argsOf("k8s_debug_start")).toEqual([]);

    await user.type(portField, "9229.5");
    await user.click(screen.getByTestId("debug-start"));
    await waitFor(() =>
      expect(core.argsOf("k8s_debug_start")).toEqual([
        { clusterId: "c1", namespace: "default", podName: "web-0", container: "app", presetName: "Custom", debugPort: 9229, remoteRoot: "/src" },
      ]),
    );
    expect(await screen.findByText("Debug session started")).toBeTruthy();
    expect(await screen.findByText("Active Sessions")).toBeTruthy();
    expect(core.argsOf("k8s_list_port_forwards").length).toBeGreaterThan(0);
  });

  it("prefers the containers that declare ports", async () => {
    const user = userEvent.setup();
    await open({ k8s_list_container_ports: () => [port("sidecar", 9229)] });
    await choosePod(user, "web-0");
    await waitFor(() => expect(screen.getByTestId("debug-container").textContent).toBe("sidecar"));
  });

  it("shows an active session's address and copies its texts; an ended one says so and is dismissed", async () => {
    const user = userEvent.setup();
    const ended = session({ sessionId: "ffffffff-0000-4000-8000-000000000002", status: "ended", localPort: 40002 });
    let sessions = [session(), ended];
    const { core } = await open({
      k8s_dns_get_status: () => dns(true),
      k8s_debug_list_sessions: () => sessions,
      k8s_debug_stop: ({ sessionId }: { sessionId: string }) => {
        sessions = sessions.filter((s) => s.sessionId !== sessionId);
        return null;
      },
    });
    const cards = await screen.findAllByTestId("debug-session");
    expect(cards).toHaveLength(2);
    const [active, gone] = cards;
    await waitFor(() =>
      expect(within(active).getByTestId("debug-address").textContent).toBe("Port forward active: localhost:9229 (web-0.default.k8s.local:9229)"),
    );
    expect(within(active).getByTestId("debug-launch-config").textContent).toBe(LAUNCH);
    expect(within(active).getByTestId("debug-stop").textContent).toBe("Stop");
    await user.click(within(active).getByTestId("debug-copy-launch"));
    await waitFor(async () => expect(await navigator.clipboard.readText()).toBe(LAUNCH));
    expect(await screen.findByText("Copied launch.json")).toBeTruthy();
    await user.click(within(active).getByTestId("debug-copy-params"));
    await waitFor(async () =>
      expect(await navigator.clipboard.readText()).toBe(
        "Target: web-0 / app\nProtocol: Inspector\nLocal Port: 127.0.0.1:9229\nRemote Port: 9229\nDomain: web-0.default.k8s.local:9229",
      ),
    );
    expect(await screen.findByText("Copied connection params")).toBeTruthy();

    expect(within(gone).getByText("Session ended - Pod is no longer available")).toBeTruthy();
    expect(within(gone).queryByTestId("debug-launch-config")).toBeNull();
    expect(within(gone).getByTestId("debug-stop").textContent).toBe("Dismiss");
    await user.click(within(gone).getByTestId("debug-stop"));
    await waitFor(() => expect(core.argsOf("k8s_debug_stop")).toEqual([{ sessionId: ended.sessionId }]));
    expect(await screen.findByText("Debug session stopped")).toBeTruthy();
    await waitFor(() => expect(screen.getAllByTestId("debug-session")).toHaveLength(1));
    expect(screen.getByText("Active Sessions")).toBeTruthy();
  });

  it("shows a refused start's message", async () => {
    const user = userEvent.setup();
    await open({ k8s_debug_start: () => Promise.reject({ type: "ClusterNotFound", message: "c1" }) });
    await choosePod(user, "web-0");
    await waitFor(() => expect(screen.getByTestId("debug-container").textContent).toBe("app"));
    await user.click(screen.getByTestId("debug-start"));
    expect(await screen.findByText("Failed to start debug session: c1")).toBeTruthy();
  });

  it("finds one pod of 50,000 by its name and draws only a window of the list", async () => {
    const user = userEvent.setup();
    const many = Array.from({ length: 50000 }, (_, i) => pod(`pod-${i}`));
    const { core } = await open({ k8s_list_pods: () => many });
    await user.click(await screen.findByRole("combobox", { name: "Target Pod" }));
    await waitFor(() => expect(screen.getAllByTestId("searchable-select-option").length).toBeGreaterThan(0));
    expect(screen.getAllByTestId("searchable-select-option").length).toBeLessThan(100);
    await user.type(screen.getByTestId("searchable-select-filter"), "pod-49999");
    await waitFor(() => expect(screen.getAllByTestId("searchable-select-option").map((o) => o.textContent)).toEqual(["pod-49999"]));
    await user.click(screen.getByTestId("searchable-select-option"));
    await waitFor(() => expect(core.argsOf("k8s_list_container_ports")).toEqual([{ clusterId: "c1", namespace: "default", podName: "pod-49999" }]));
  });
});
