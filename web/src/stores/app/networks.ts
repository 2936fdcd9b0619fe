// The engine's networks.
import { networkCommands, type NetworkSummary } from "../../commands/network";
import { fetchInto } from "./list";
import type { Slice } from "./types";

export interface NetworksSlice {
  networks: NetworkSummary[];
  fetchNetworks(): Promise<void>;
}

export const createNetworksSlice: Slice<NetworksSlice> = (set, get) => ({
  networks: [],
  async fetchNetworks() {
    await fetchInto({ set, get }, "networks", () => networkCommands.listNetworks(), { failure: "fetch networks error" });
  },
});
