import { act, cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { K8sDnsStatus, K8sPortForwardInfo } from "../../commands/k8s/cluster-tools";
import { installFakeCore } from "../../test/fake-core";
import { installPageHooks } from "../../test/page-hooks";
import { domainOf, guideOpensItself, maxRetriesFor, readQuery, statusVariant } from "./forward-rules";

installPageHooks(async () => {
  await import("../../app/main-app");
  await import("./port-forward-page");
});

const forward = (id: string, extra: Partial<K8sPortForwardInfo> = {}): K8sPortForwardInfo => ({
  id,
  clusterId: "c1",
  namespace: "default",
  podName: "web-1",
  localPort: 8080,
  remotePort: 80,
  resolvedPort: 8080,
  status: "active",
  targetType: "Service",
  targetName: "web",
  labelSelector: "app=web",
  reconnectAttempts: 0,
  ...extra,
});
const dns = (running: boolean, ids: string[] = []): K8sDnsStatus => ({
  running,
  port: 5353,
  suffix: "k8s.local",
  records: ids.map((forwardId) => ({ forwardId, targetName: "web", targetType: "Service", namespace: "default", domain: "web.default.k8s.local", localPort: 8080 })),
});

async function open(route: string, answers: Record<string, (args?: any) => unknown>, settings: Record<string, unknown> = {}) {
  vi.resetModules();
  window.__TARNOWICK_OS_PLATFORM__ = "linux";
  const core = installFakeCore({
    set_log_level: () => null,
    update_global_shortcut: () => null,
    list_container: () => [],
    k8s_list_namespaces: () => ["default"],
    k8s_list_port_forwards: () => [],
    k8s_dns_get_status: () => dns(false),
    k8s_dns_check_system_config: () => false,
    k8s_list_pods: () => [{ name: "web", namespace: "default" }],
    k8s_list_services: () => [],
    k8s_list_deployments: () => [],
    ...answers,
  });
  (await import("../../i18n")).initI18n();
  const store = await import("../../stores/settings-store");
  await store.loadSettings();
  store.useSettingsStore.setState(settings);
  const { useAppStore } = await import("../../stores/app");
  useAppStore.setState({ currentMode: "k8s", currentK8sClusterId: "c1", currentK8sNamespace: "default", k8sNamespaces: ["default"] });
  const { MainApp, createAppRouter } = await import("../../app/main-app");
  const router = createAppRouter(route);
  render(<MainApp router={router} />);
  return { core, settings: store.useSettingsStore, router };
}

describe("the port forwarding rules", () => {
  it.each([
    ["?pod=web&namespace=shop&ports=8080,x,443", { kind: "Pod", name: "web", namespace: "shop", ports: [8080, 443], named: true }],
    ["?target_type=Deployment&target_name=api", { kind: "Deployment", name: "api", namespace: "current", ports: [], named: true }],
    ["?target_type=Other", { kind: "Pod", name: "", namespace: "current", ports: [], named: false }],
  ])("the query %s", (search, target) => expect(readQuery(new URLSearchParams(search), "current")).toEqual(target));

  it.each([
    ["active", "default"],
    ["reconnecting", "secondary"],
    ["failed", "destructive"],
    ["error", "destructive"],
    ["disconnected", "outline"],
  ] as const)("a %s row's badge", (status, variant) => expect(statusVariant(status)).toBe(variant));

  it("shows a domain only while the responder runs with the forward's record", () => {
    expect(domainOf(forward("a"), dns(true, ["a"]))).toBe("web.default.k8s.local:8080");
    expect(domainOf(forward("a"), dns(false, ["a"]))).toBeNull();
    expect(domainOf(forward("a"), dns(true, ["b"]))).toBeNull();
    expect(maxRetriesFor(false, 5)).toBe(0);
    expect(maxRetriesFor(true, 5)).toBe(5);
    expect(guideOpensItself(dns(true, ["a"]), false, false)).toBe(true);
    expect(guideOpensItself(dns(true, ["a"]), null, false)).toBe(false);
    expect(guideOpensItself(dns(true, []), false, false)).toBe(false);
    expect(guideOpensItself(dns(true, ["a"]), false, true)).toBe(false);
  });
});

describe("the port forwarding page", () => {
  it("takes a pod from the query, suggests its ports ascending and starts the forward it was handed", async () => {
    const user = userEvent.setup();
    const { core } = await open("/k8s/port-forward?pod=web&namespace=default&ports=443,8080", {
      k8s_describe_pod: () => ({ containers: [{ ports: [{ containerPort: 8080 }] }, { ports: [{ containerPort: 443 }, { containerPort: 8080 }] }] }),
      k8s_start_port_forward: () => forward("c1:default:web:443", { targetType: "Pod" }),
    });
    expect(await screen.findByText("No active port forwards")).toBeTruthy();
    expect(screen.queryByTestId("new-port-forward-dialog")).toBeNull();
    await user.click(screen.getByTestId("pf-new"));
    const dialog = await screen.findByTestId("new-port-forward-dialog");
    await waitFor(() => expect((within(dialog).getByTestId("pf-local-port") as HTMLInputElement).value).toBe("443"));
    expect(within(dialog).getByTestId("pf-remote-port").textContent).toBe("443");
    await user.clear(within(dialog).getByTestId("pf-local-port"));
    await user.type(within(dialog).getByTestId("pf-local-port"), "0");
    await user.click(within(dialog).getByTestId("pf-start"));
    await waitFor(() => expect(core.argsOf("k8s_start_port_forward")).toEqual([{ clusterId: "c1", namespace: "default", podName: "web", localPort: 0, remotePort: 443 }]));
    await waitFor(() => expect(screen.queryByTestId("new-port-forward-dialog")).toBeNull());
  });

  it("offers only services that have pods behind them, and sends no retries while reconnecting is off", async () => {
    const user = userEvent.setup();
    const { core } = await open(
      "/k8s/port-forward?target_type=Service&target_name=web&namespace=default",
      {
        k8s_list_services: () => [
          { name: "web", namespace: "default", serviceType: "ClusterIP", hasSelector: true, ports: [{ port: 80 }] },
          { name: "ext", namespace: "default", serviceType: "ExternalName", hasSelector: true, ports: [] },
          { name: "bare", namespace: "default", serviceType: "ClusterIP", hasSelector: false, ports: [] },
        ],
        k8s_start_service_port_forward: () => forward("c1:default:svc/web:80"),
      },
      { k8sAutoReconnect: false, k8sMaxRetries: 7 },
    );
    await user.click(await screen.findByTestId("pf-new"));
    const dialog = await screen.findByTestId("new-port-forward-dialog");
    await user.click(within(dialog).getByRole("combobox", { name: "Select Service" }));
    const names = (await screen.findAllByTestId("searchable-select-option")).map((o) => o.textContent);
    expect(names).toEqual(["web"]);
    await user.keyboard("{Escape}");
    await waitFor(() => expect((within(dialog).getByTestId("pf-local-port") as HTMLInputElement).value).toBe("80"));
    await user.click(within(dialog).getByTestId("pf-start"));
    await waitFor(() =>
      expect(core.argsOf("k8s_start_service_port_forward")).toEqual([
        { clusterId: "c1", namespace: "default", serviceName: "web", localPort: 80, remotePort: 80, maxRetries: 0 },
      ]),
    );
  });

  it("takes the target of a new query while it stays shown", async () => {
    const user = userEvent.setup();
    const { core, router } = await open("/k8s/port-forward?pod=web&namespace=default&ports=8080", {
      k8s_describe_pod: () => ({ containers: [{ ports: [{ containerPort: 8080 }] }] }),
      k8s_list_services: () => [{ name: "web", namespace: "default", serviceType: "ClusterIP", hasSelector: true, ports: [{ port: 80 }] }],
      k8s_start_service_port_forward: () => forward("c1:default:svc/web:80"),
    });
    expect(await screen.findByText("No active port forwards")).toBeTruthy();
    await act(() => router.navigate("/k8s/port-forward?target_type=Service&target_name=web&namespace=default"));
    await user.click(screen.getByTestId("pf-new"));
    const dialog = await screen.findByTestId("new-port-forward-dialog");
    await waitFor(() => expect((within(dialog).getByTestId("pf-local-port") as HTMLInputElement).value).toBe("80"));
    await user.click(within(dialog).getByTestId("pf-start"));
    await waitFor(() => expect(core.argsOf("k8s_start_service_port_forward")).toHaveLength(1));
    expect(core.argsOf("k8s_start_port_forward")).toEqual([]);
  });

  it("refuses a port field that is no number and reports a start the core refuses, keeping the dialog", async () => {
    const user = userEvent.setup();
    const { core } = await open("/k8s/port-forward?pod=web&ports=8080", {
      k8s_describe_pod: () => {
        throw { type: "KubeClientError", message: "gone" };
      },
      k8s_start_port_forward: () => {
        throw { type: "IoError", message: "Address already in use" };
      },
    });
    await user.click(await screen.findByTestId("pf-new"));
    const dialog = await screen.findByTestId("new-port-forward-dialog");
    await user.clear(within(dialog).getByTestId("pf-local-port"));
    await user.click(within(dialog).getByTestId("pf-start"));
    expect(await screen.findByText("Invalid port value")).toBeTruthy();
    expect(core.argsOf("k8s_start_port_forward")).toEqual([]);
    await user.type(within(dialog).getByTestId("pf-local-port"), "8080");
    await user.click(within(dialog).getByTestId("pf-start"));
    expect(await screen.findByText("Failed to start port forward: Address already in use")).toBeTruthy();
    expect(screen.getByTestId("new-port-forward-dialog")).toBeTruthy();
  });

  it("lists every forward with its domain while DNS runs, copies the domain and stops one", async () => {
    const user = userEvent.setup();
    let rows = [forward("c1:default:svc/web:8080"), forward("c2:x:pod:9090", { clusterId: "c2", status: "reconnecting", targetType: "Pod" })];
    let running = false;
    const { core } = await open(
      "/k8s/port-forward",
      {
        k8s_list_port_forwards: () => rows,
        k8s_dns_get_status: () => dns(running, ["c1:default:svc/web:8080"]),
        k8s_stop_port_forward: ({ id }: { id: string }) => {
          rows = rows.filter((r) => r.id !== id);
          return null;
        },
      },
      { dnsGuidanceDismissed: true },
    );
    const listed = await screen.findAllByTestId("pf-row");
    expect(listed.map((r) => r.getAttribute("data-forward-id"))).toEqual(["c1:default:svc/web:8080", "c2:x:pod:9090"]);
    expect(within(listed[0]).getByText("DNS not active")).toBeTruthy();
    expect(within(listed[1]).getByTestId("pf-status").textContent).toBe("reconnecting");
    running = true;
    await user.click(screen.getByRole("button", { name: /Refresh/ }));
    const { useAppStore } = await import("../../stores/app");
    await useAppStore.getState().fetchDnsStatus();
    expect((await screen.findByTestId("pf-domain")).textContent).toContain("web.default.k8s.local:8080");
    await user.click(screen.getByTestId("pf-domain-copy"));
    await waitFor(async () => expect(await navigator.clipboard.readText()).toBe("web.default.k8s.local:8080"));
    await user.click(within(screen.getAllByTestId("pf-row")[0]).getByTestId("pf-stop"));
    await waitFor(() => expect(core.argsOf("k8s_stop_port_forward")).toEqual([{ id: "c1:default:svc/web:8080" }]));
    await waitFor(() => expect(screen.getAllByTestId("pf-row")).toHaveLength(1));
  });

  it("opens the setup guide by itself once, and never after it was closed", async () => {
    const user = userEvent.setup();
    const served = { k8s_list_port_forwards: () => [forward("a")], k8s_dns_get_status: () => dns(true, ["a"]) };
    const { settings } = await open("/k8s/port-forward", served);
    const guide = await screen.findByTestId("dns-setup-guide");
    expect(within(guide).getByTestId("dns-guide-text").textContent).toContain("DNS=127.0.0.1:5353");
    await user.keyboard("{Escape}");
    await waitFor(() => expect(settings.getState().dnsGuidanceDismissed).toBe(true));
    cleanup();
    await open("/k8s/port-forward", served, { dnsGuidanceDismissed: true });
    await screen.findAllByTestId("pf-row");
    expect(screen.queryByTestId("dns-setup-guide")).toBeNull();
  });
});
