// What the Networks page works out from the engine's network records.
import type { ContainerSummary } from "../../commands/container";
import type { CreateNetworkConfig, NetworkSummary } from "../../commands/network";

/** The networks the engine itself keeps: never offered for batch removal or in the palette. */
export const SYSTEM_NETWORKS: ReadonlySet<string> = new Set(["bridge", "host", "none", "ingress", "docker_gwbridge"]);
/** The row menu offers no "Delete" for these. */
export const UNDELETABLE_IN_MENU: ReadonlySet<string> = new Set(["bridge", "host", "none"]);

export const isRemovable = (n: NetworkSummary) => !!n.Name && !SYSTEM_NETWORKS.has(n.Name);

export const shortId = (id: string | undefined) => (id ?? "").slice(0, 12);

export const rowId = (n: NetworkSummary, index: number) => n.Id || n.Name || `row-${index}`;

export const containerCount = (n: NetworkSummary) => Object.keys(n.Containers ?? {}).length;

export const itemLabel = (n: NetworkSummary) => n.Name || shortId(n.Id) || "-";

export function matchesSearch(n: NetworkSummary, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  return [n.Name, n.Id, n.Driver, n.Scope].some((f) => (f ?? "").toLowerCase().includes(q));
}

const size = (m: object | undefined | null) => Object.keys(m ?? {}).length;

export const canExpand = (n: NetworkSummary) =>
  size(n.Containers) > 0 || (n.IPAM?.Config?.length ?? 0) > 0 || size(n.Labels) > 0 || size(n.Options) > 0;

export interface CreateNetworkInput {
  name: string;
  driver: string;
  internal: boolean;
  attachable: boolean;
  enableIpv6: boolean;
  subnet: string;
  gateway: string;
  ipRange: string;
}

export const EMPTY_CREATE: CreateNetworkInput = {
  name: "",
  driver: "bridge",
  internal: false,
  attachable: false,
  enableIpv6: false,
  subnet: "",
  gateway: "",
  ipRange: "",
};

export function createNetworkConfig(input: CreateNetworkInput): CreateNetworkConfig {
  const config: CreateNetworkConfig = {
    name: input.name.trim(),
    driver: input.driver,
    internal: input.internal,
    attachable: input.attachable,
    enable_ipv6: input.enableIpv6,
  };
  const subnet = input.subnet.trim();
  if (subnet) {
    const gateway = input.gateway.trim();
    const ipRange = input.ipRange.trim();
    config.ipam = { config: [{ subnet, ...(gateway ? { gateway } : {}), ...(ipRange ? { ip_range: ipRange } : {}) }] };
  }
  return config;
}

/** The containers that can still join the network: those whose summary does not list it. */
export function connectableContainers(network: NetworkSummary, containers: ContainerSummary[]): ContainerSummary[] {
  return containers.filter((c) => !(network.Id && c.NetworkSettings?.Networks && network.Name in c.NetworkSettings.Networks));
}

export const containerLabel = (c: ContainerSummary) => (c.Names?.[0] ?? "").replace(/^\//, "") || shortId(c.Id);

export function connectConfig(container: string, ipv4: string, ipv6: string) {
  const ipv4Address = ipv4.trim();
  const ipv6Address = ipv6.trim();
  if (!ipv4Address && !ipv6Address) return { container };
  return {
    container,
    endpoint_config: { ipam_config: { ...(ipv4Address ? { ipv4_address: ipv4Address } : {}), ...(ipv6Address ? { ipv6_address: ipv6Address } : {}) } },
  };
}
