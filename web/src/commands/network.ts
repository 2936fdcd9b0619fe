import { afterEvent, invokePending } from "./call";

export interface NetworkSummary {
  Id: string;
  Name: string;
  [key: string]: unknown;
}

const action = (name: string, source: string | undefined, send: () => Promise<unknown>) =>
  afterEvent("network_action", name, source, send);

export const networkCommands = {
  listNetworks: (options?: { filters?: Record<string, string[]> }) => invokePending<NetworkSummary[]>("list_networks", { options }),
  inspectNetwork: (id: string) => invokePending<Record<string, unknown>>("inspect_network", { id }),
  createNetwork: (config: Record<string, unknown>, source?: string) =>
    action("create", source, () => invokePending<{ Id: string; Warning?: string }>("create_network", { config })),
  removeNetwork: (id: string, source?: string) => action("remove", source, () => invokePending<void>("remove_network", { id })),
  connectContainerToNetwork: (id: string, config: { container: string; endpoint_config?: Record<string, unknown> }) =>
    invokePending<void>("connect_container_to_network", { id, config }),
  disconnectContainerFromNetwork: (id: string, config: { container: string; force?: boolean }) =>
    invokePending<void>("disconnect_container_from_network", { id, config }),
};
