import { afterEvent, invoke } from "./call";
import type * as core from "./generated/types";

export type NetworkContainerEntry = core.NetworkContainer;
export type IpamPool = core.IpamPool;

/** A network as the engine keeps it; the engine always sends its id and name. */
export type NetworkSummary = core.Network & { Id: string; Name: string };

export type CreateNetworkConfig = core.CreateNetworkConfig;
export type ConnectNetworkConfig = core.ConnectNetworkConfig;
export type DisconnectNetworkConfig = core.DisconnectNetworkConfig;

const action = <T>(name: string, source: string | undefined, send: () => Promise<T>) => afterEvent("network_action", name, source, send);

export const networkCommands = {
  listNetworks: async (options?: core.ListNetworkOptions) =>
    (await invoke("list_networks", options === undefined ? {} : { options })) as NetworkSummary[],
  inspectNetwork: async (id: string) => (await invoke("inspect_network", { id })) as NetworkSummary,
  createNetwork: (config: CreateNetworkConfig, source?: string) => action("create", source, () => invoke("create_network", { config })),
  removeNetwork: (id: string, source?: string) => action("remove", source, () => invoke("remove_network", { id })),
  connectContainerToNetwork: (id: string, config: ConnectNetworkConfig) => invoke("connect_container_to_network", { id, config }),
  disconnectContainerFromNetwork: (id: string, config: DisconnectNetworkConfig) => invoke("disconnect_container_from_network", { id, config }),
};
