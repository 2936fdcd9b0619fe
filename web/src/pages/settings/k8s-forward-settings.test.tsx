import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { installFakeCore } from "../../test/fake-core";
import { installPageHooks } from "../../test/page-hooks";
import { readDnsPort } from "./dns-section";
import { readRetries } from "./k8s-port-forward-section";

installPageHooks(async () => {
  await import("../../app/main-app");
  await import("./settings-page");
});

const status = (running: boolean, records: number, port = 5353) => ({
  running,
  port,
  suffix: "k8s.local",
  records: Array.from({ length: records }, (_, i) => ({ forwardId: `f${i}`, targetName: "web", targetType: "Pod", namespace: "default", domain: "web.default.k8s.local", localPort: 8080 })),
});

async function openSettings(answers: Record<string, (args?: any) => unknown>, platform = "linux") {
  vi.resetModules();
  window.__TARNOWICK_OS_PLATFORM__ = platform;
  const core = installFakeCore({
    set_log_level: () => null,
    update_global_shortcut: () => null,
    list_container: () => [],
    k8s_dns_get_status: () => status(false, 0),
    k8s_dns_check_system_config: () => false,
    ...answers,
  });
  (await import("../../i18n")).initI18n();
  const store = await import("../../stores/settings-store");
  await store.loadSettings();
  const { MainApp, createAppRouter } = await import("../../app/main-app");
  render(<MainApp router={createAppRouter("/settings")} />);
  return { core, settings: store.useSettingsStore };
}

describe("reading the settings' numbers", () => {
  it.each([
    ["5", 5, null],
    ["0", 0, null],
    ["1024", 1024, 1024],
    ["70000", 70000, 70000],
    ["80", 80, null],
    ["-1", null, null],
    ["1.5", null, null],
    ["", null, null],
    ["abc", null, null],
  ])("%j: retries %s, DNS port %s", (text, retries, port) => {
    expect(readRetries(text)).toBe(retries);
    expect(readDnsPort(text)).toBe(port);
  });
});

describe("the port-forward and DNS settings", () => {
  it("stores the reconnection switch and a retry count only when it reads as one", async () => {
    const user = userEvent.setup();
    const { settings } = await openSettings({});
    const retries = (await screen.findByLabelText("Max Retries")) as HTMLInputElement;
    await user.clear(retries);
    await user.type(retries, "5");
    expect(settings.getState().k8sMaxRetries).toBe(5);
    await user.click(screen.getByLabelText("Auto Reconnect"));
    expect(settings.getState().k8sAutoReconnect).toBe(false);
    expect(screen.queryByLabelText("Max Retries")).toBeNull();
  });

  it("applies a new suffix and port, and reports what the core refuses with the settings kept", async () => {
    const user = userEvent.setup();
    let refuse = false;
    const { core, settings } = await openSettings({
      k8s_dns_get_status: () => status(true, 2),
      k8s_dns_set_config: () => {
        if (refuse) throw { type: "IoError", message: "Address already in use" };
        return null;
      },
    });
    expect(await screen.findByText("2 domain(s) active on port 5353")).toBeTruthy();
    const port = screen.getByTestId("dns-port");
    await user.clear(port);
    await user.type(port, "80");
    expect(screen.queryByTestId("dns-apply")).toBeNull();
    await user.clear(port);
    await user.type(port, "5454");
    const suffix = screen.getByTestId("dns-suffix");
    await user.clear(suffix);
    await user.type(suffix, "dev.test");
    await user.click(screen.getByTestId("dns-apply"));
    expect(await screen.findByText("DNS config updated")).toBeTruthy();
    expect(core.argsOf("k8s_dns_set_config")).toEqual([{ suffix: "dev.test", port: 5454 }]);
    expect(settings.getState()).toMatchObject({ dnsSuffix: "dev.test", dnsPort: 5454 });

    refuse = true;
    await user.clear(port);
    await user.type(port, "6000");
    await user.click(screen.getByTestId("dns-apply"));
    expect(await screen.findByText("Failed to update DNS config: Address already in use")).toBeTruthy();
    expect(settings.getState().dnsPort).toBe(6000);
  });

  it("takes only a DNS name as suffix, and the guide is built from the edited values or says why not", async () => {
    const user = userEvent.setup();
    await openSettings({}, "linux");
    const suffix = await screen.findByTestId("dns-suffix");
    await user.clear(suffix);
    await user.type(suffix, "lab.test");
    await user.click(screen.getByTestId("dns-guide-open"));
    const guide = await screen.findByTestId("dns-setup-guide");
    expect(within(guide).getByTestId("dns-guide-text").textContent).toBe(
      "# /etc/systemd/resolved.conf.d/lab.test.conf\n[Resolve]\nDNS=127.0.0.1:5353\nDomains=~lab.test",
    );
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByTestId("dns-setup-guide")).toBeNull());
    await user.clear(suffix);
    await user.type(suffix, "x; reboot");
    expect(screen.getByTestId("dns-suffix-invalid")).toBeTruthy();
    expect(screen.queryByTestId("dns-apply")).toBeNull();
    await user.click(screen.getByTestId("dns-guide-open"));
    expect(await screen.findByTestId("dns-guide-invalid")).toBeTruthy();
    expect(screen.queryByTestId("dns-guide-text")).toBeNull();
  });

  it("gives Windows a rule of its own, on port 53", async () => {
    vi.resetModules();
    (await import("../../i18n")).initI18n();
    const { DnsSetupGuideDialog } = await import("../../components/dns-setup-guide-dialog");
    render(<DnsSetupGuideDialog open onOpenChange={() => {}} platform="windows" suffix="k8s.local" port={5353} />);
    const guide = await screen.findByTestId("dns-setup-guide");
    expect(within(guide).getByTestId("dns-guide-text").textContent).toBe('Add-DnsClientNrptRule -Namespace ".k8s.local" -NameServers "127.0.0.1"');
    expect(within(guide).getByTestId("dns-guide-windows-port").textContent).toContain("port 53 only");
  });
});
