// What the rows ask of the Networks page: the dialogs it mounts once, for one network at a time.
import { createContext, useContext } from "react";
import type { NetworkSummary } from "../../commands/network";

export type NetworkDialog = "inspect" | "remove" | "connect" | "disconnect";

export interface NetworkPageActions {
  open(dialog: NetworkDialog, network: NetworkSummary): void;
}

export const NetworkPageContext = createContext<NetworkPageActions>({ open: () => {} });

export const useNetworkPage = () => useContext(NetworkPageContext);
