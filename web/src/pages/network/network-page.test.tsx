import { cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { NetworkSummary } from "../../commands/network";
import { installDomShims } from "../../test/dom";
import { installFakeCore } from "../../test/fake-core";

installDomShims();
beforeAll(async () => {
  await import("../../app/main-app");
  await import("./network-page");
}, 120000);
beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  localStorage.clear();
});
afterEach(cleanup);

const net = (Name: string, extra: Partial<NetworkSummary> = {}): NetworkSummary => ({
  Name,
  Id: `${Name.replace(/[^a-z]/g, "")}${"0".repeat(64)}`.slice(0, 64),
  Driver: "nat",
  Scope: "local",
  EnableIPv6: false,
  Internal: false,
  ...extra,
});
const web = { Id: "c1".padEnd(64, "0"), Names: ["/web"], NetworkSettings: { Networks: { bridge: {} } } };

async function renderNetworks(networks: NetworkSummary[], answers: Record<string, (args?: any) => unknown> = {}) {
  vi.resetModules();
  window.__TARNOWICK_OS_PLATFORM__ = "linux";
  const core = installFakeCore({
    set_log_level: () => null,
    update_global_shortcut: () => null,
    list_networks: () => networks,
    list_container: () => [web],
    ...answers,
  });
  (await import("../../i18n")).initI18n();
  await (await import("../../stores/settings-store")).loadSettings();
  const { useAppStore } = await import("../../stores/app");
  await useAppStore.getState().fetchContainers();
  const { MainApp, createAppRouter } = await import("../../app/main-app");
  render(<MainApp router={createAppRouter("/network")} />);
  await screen.findByRole("heading", { level: 1, name: "Network" }, { timeout: 10000 });
  return { core, useAppStore };
}

const rowOf = async (name: string) => (await screen.findByText(name)).closest("tr") as HTMLElement;
async function menuOf(name: string) {
  await userEvent.click(within(await rowOf(name)).getByRole("button", { name: "open network actions menu" }));
  return screen.findByRole("menu");
}

describe("the Networks page", () => {
  it("keeps the engine's networks out of batch delete and reports a partial failure", async () => {
    const names = ["bridge", "host", "none", "ingress", "docker_gwbridge", "app", "db", "cache"];
    const { core } = await renderNetworks(names.map((n) => net(n)), {
      remove_network: (args) => {
        if ((args as { id: string }).id.startsWith("db")) throw { type: "DockerApiError", message: "Docker responded with status code 403: in use" };
        return null;
      },
    });
    await userEvent.click(screen.getByRole("button", { name: "Batch Mode" }));
    for (const n of names.slice(0, 5)) expect(within(await rowOf(n)).getByRole("checkbox", { name: "Select row" })).toHaveProperty("disabled", true);
    await userEvent.click(screen.getByRole("checkbox", { name: "Select all" }));
    expect(await screen.findByText("Selected 3 networks")).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Delete" }));
    await userEvent.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Delete" }));
    expect(await screen.findByText("2 succeeded, 1 failed.")).toBeTruthy();
    expect(core.argsOf("remove_network").map((a) => a.id.slice(0, 3)).sort()).toEqual(["app", "cac", "db0"]);
  });

  it("offers Delete by the row menu's own list and only while nothing is attached", async () => {
    await renderNetworks([net("bridge"), net("ingress"), net("busy", { Containers: { [web.Id]: { Name: "web" } } })]);
    let menu = await menuOf("bridge");
    expect(within(menu).queryByText("Delete")).toBeNull();
    expect(within(menu).queryByText("Disconnect Container")).toBeNull();
    await userEvent.keyboard("{Escape}");
    menu = await menuOf("ingress");
    expect(within(menu).getByRole("menuitem", { name: "Delete" }).getAttribute("aria-disabled")).toBeNull();
    await userEvent.keyboard("{Escape}");
    menu = await menuOf("busy");
    expect(within(menu).getByRole("menuitem", { name: "Delete" }).getAttribute("aria-disabled")).toBe("true");
    expect(within(menu).getByText("Disconnect Container")).toBeTruthy();
  });

  it("connects a container at a trimmed fixed address and offers no IPv6 field on an IPv4 network", async () => {
    const { core } = await renderNetworks([net("app")], { connect_container_to_network: () => null });
    await userEvent.click(within(await menuOf("app")).getByText("Connect Container"));
    expect(await screen.findByText("Connect Container", { selector: "h2" })).toBeTruthy();
    expect(screen.queryByPlaceholderText("2001:db8::10")).toBeNull();
    await userEvent.click(screen.getByRole("combobox"));
    await userEvent.click(await screen.findByRole("option", { name: "web" }));
    await userEvent.type(screen.getByPlaceholderText("172.20.0.10"), "  10.1.0.9 ");
    await userEvent.click(screen.getByRole("button", { name: "Connect" }));
    await waitFor(() => expect(core.argsOf("connect_container_to_network")).toHaveLength(1));
    expect(core.argsOf("connect_container_to_network")[0]).toEqual({
      id: net("app").Id,
      config: { container: web.Id, endpoint_config: { ipam_config: { ipv4_address: "10.1.0.9" } } },
    });
  });

  it("opens the palette's remove request once its network is listed, and clears another action", async () => {
    const listed = [net("app")];
    const { useAppStore } = await renderNetworks(listed, { list_networks: () => [...listed] });
    useAppStore.getState().setPendingNetworkAction({ networkId: net("late").Id, action: "remove" });
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.queryByText("Remove Network")).toBeNull();
    listed.push(net("late"));
    await useAppStore.getState().fetchNetworks();
    expect(await screen.findByText("Remove Network")).toBeTruthy();
    await userEvent.keyboard("{Escape}");
    useAppStore.getState().setPendingNetworkAction({ networkId: net("app").Id, action: "rename" });
    await waitFor(() => expect(useAppStore.getState().pendingNetworkAction).toBeNull());
  });
});
