import { describe, expect, it } from "vitest";
import type { ContainerSummary } from "../../commands/container";
import type { NetworkSummary } from "../../commands/network";
import { canExpand, connectableContainers, connectConfig, createNetworkConfig, EMPTY_CREATE, isRemovable, matchesSearch } from "./network-rules";

const net = (extra: Partial<NetworkSummary>): NetworkSummary => ({ Id: "0123456789abcdef", Name: "app", Driver: "bridge", Scope: "local", ...extra });

describe("the Networks page's rules", () => {
  it.each(["bridge", "host", "none", "ingress", "docker_gwbridge", ""])("keeps %j out of removal", (name) => {
    expect(isRemovable(net({ Name: name }))).toBe(false);
  });
  it("lets any other named network be removed", () => {
    expect(isRemovable(net({ Name: "bridge2" }))).toBe(true);
  });
  it("finds by name, id prefix, driver or scope, ignoring case and blanks", () => {
    expect(matchesSearch(net({ Name: "bridge" }), "  BRIDGE ")).toBe(true);
    expect(matchesSearch(net({}), "012345")).toBe(true);
    expect(matchesSearch(net({}), "overlay")).toBe(false);
  });
  it.each([
    [{}, false],
    [{ Options: { "com.docker.network.bridge.name": "br0" } }, true],
    [{ Containers: { c: { Name: "web" } } }, true],
    [{ IPAM: { Config: [] } }, false],
    [{ IPAM: { Config: [{ Subnet: "10.0.0.0/24" }] } }, true],
  ])("a network with %j can expand: %s", (extra, expands) => {
    expect(canExpand(net(extra as Partial<NetworkSummary>))).toBe(expands);
  });
});

describe("the create dialog's config", () => {
  it.each([
    ["only a name", { name: " n " }, { name: "n", driver: "bridge", internal: false, attachable: false, enable_ipv6: false }],
    ["a gateway without a subnet sends no IPAM", { name: "n", gateway: "10.0.0.1", ipRange: "10.0.0.0/25" }, { name: "n", driver: "bridge", internal: false, attachable: false, enable_ipv6: false }],
    [
      "a subnet with its trimmed gateway",
      { name: "n", enableIpv6: true, subnet: " 10.0.0.0/24 ", gateway: " 10.0.0.1 " },
      { name: "n", driver: "bridge", internal: false, attachable: false, enable_ipv6: true, ipam: { config: [{ subnet: "10.0.0.0/24", gateway: "10.0.0.1" }] } },
    ],
    [
      "every field",
      { name: "n", driver: "macvlan", internal: true, attachable: true, subnet: "10.0.0.0/24", gateway: "10.0.0.1", ipRange: "10.0.0.128/25" },
      {
        name: "n",
        driver: "macvlan",
        internal: true,
        attachable: true,
        enable_ipv6: false,
        ipam: { config: [{ subnet: "10.0.0.0/24", gateway: "10.0.0.1", ip_range: "10.0.0.128/25" }] },
      },
    ],
  ])("%s", (_, input, config) => {
    expect(createNetworkConfig({ ...EMPTY_CREATE, ...input })).toEqual(config);
  });
});

describe("the attach dialogs", () => {
  it.each([
    ["", "", { container: "c" }],
    [" 10.0.0.9 ", "", { container: "c", endpoint_config: { ipam_config: { ipv4_address: "10.0.0.9" } } }],
    ["", " fd00::9", { container: "c", endpoint_config: { ipam_config: { ipv6_address: "fd00::9" } } }],
  ])("connects with %j and %j as %j", (ipv4, ipv6, config) => {
    expect(connectConfig("c", ipv4, ipv6)).toEqual(config);
  });

  it("offers only the containers whose summary does not list the network", () => {
    const c = (Id: string, networks?: string[]) =>
      ({ Id, Names: [`/${Id}`], NetworkSettings: networks ? { Networks: Object.fromEntries(networks.map((n) => [n, {}])) } : undefined }) as unknown as ContainerSummary;
    const offered = connectableContainers(net({}), [c("a", ["app"]), c("b", ["bridge"]), c("d")]);
    expect(offered.map((x) => x.Id)).toEqual(["b", "d"]);
  });
});
