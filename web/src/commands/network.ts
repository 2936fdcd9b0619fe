import { afterEvent, invokePending } from "./call";

export interface NetworkContainerEntry {
  Name?: string;
  EndpointID?: string;
  MacAddress?: string;
  IPv4Address?: string;
  IPv6Address?: string;
}

export interface IpamPool {
  Subnet?: string;
  IPRange?: string;
  Gateway?: string;
  AuxiliaryAddresses?: Record<string, string>;
}

/** A network as the engine keeps it; the members it did not send are absent. */
export interface NetworkSummary {
  Name: string;
  Id: string;
  Created?: string;
  Scope?: string;
  Driver?: string;
  EnableIPv4?: boolean;
  EnableIPv6?: boolean;
  IPAM?: { Driver?: string; Config?: IpamPool[]; Options?: Record<string, string> };
  Internal?: boolean;
  Attachable?: boolean;
  Ingress?: boolean;
  ConfigFrom?: { Network?: string };
  ConfigOnly?: boolean;
  Containers?: Record<string, NetworkContainerEntry>;
  Options?: Record<string, string>;
  Labels?: Record<string, string>;
  Peers?: { Name?: string; IP?: string }[];
}

export interface CreateNetworkConfig {
  name: string;
  driver?: string | null;
  internal?: boolean | null;
  attachable?: boolean | null;
  ingress?: boolean | null;
  enable_ipv6?: boolean | null;
  ipam?: {
    driver?: string | null;
    config?: { subnet?: string | null; ip_range?: string | null; gateway?: string | null; aux_address?: Record<string, string> | null }[] | null;
    options?: Record<string, string> | null;
  } | null;
  options?: Record<string, string> | null;
  labels?: Record<string, string> | null;
}

export interface ConnectNetworkConfig {
  container: string;
  endpoint_config?: {
    ipam_config?: { ipv4_address?: string | null; ipv6_address?: string | null; link_local_ips?: string[] | null } | null;
    aliases?: string[] | null;
    [key: string]: unknown;
  } | null;
}

export interface DisconnectNetworkConfig {
  container: string;
  force?: boolean | null;
}

const action = <T>(name: string, source: string | undefined, send: () => Promise<T>) => afterEvent("network_action", name, source, send);

export const networkCommands = {
  listNetworks: (options?: { filters?: Record<string, string[]> | null }) =>
    invokePending<NetworkSummary[]>("list_networks", options === undefined ? {} : { options }),
  inspectNetwork: (id: string) => invokePending<NetworkSummary>("inspect_network", { id }),
  createNetwork: (config: CreateNetworkConfig, source?: string) =>
    action("create", source, () => invokePending<{ Id: string; Warning: string }>("create_network", { config })),
  removeNetwork: (id: string, source?: string) => action("remove", source, () => invokePending<null>("remove_network", { id })),
  connectContainerToNetwork: (id: string, config: ConnectNetworkConfig) => invokePending<null>("connect_container_to_network", { id, config }),
  disconnectContainerFromNetwork: (id: string, config: DisconnectNetworkConfig) =>
    invokePending<null>("disconnect_container_from_network", { id, config }),
};
