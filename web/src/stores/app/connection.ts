import type { Host } from "../../db/host-service";
import type { Slice } from "./types";

export interface ConnectionError {
  isLocalhost: boolean;
  isWsl2?: boolean;
  message?: string;
}

export interface ConnectionSlice {
  isOpenConnectDialog: boolean;
  toConnectHost?: Host;
  isConnectionFailedDialogOpen: boolean;
  connectionError?: ConnectionError;
  triggerReconnect?: () => void;
  hostConnectionStatus: "idle" | "connecting";
  onSwitchEngine: (() => void) | null;
  wsl2Port?: number;
  closeConnectDialog(): void;
  setIsOpenConnectDialog(open: boolean): void;
  setToConnectHost(host: Host): void;
  openConnectionFailedDialog(error: ConnectionError): void;
  closeConnectionFailedDialog(): void;
  setTriggerReconnect(fn: (() => void) | undefined): void;
  setHostConnectionStatus(status: "idle" | "connecting"): void;
  setOnSwitchEngine(fn: (() => void) | null): void;
  setWsl2Port(port: number | undefined): void;
}

export const createConnectionSlice: Slice<ConnectionSlice> = (set) => ({
  isOpenConnectDialog: false,
  toConnectHost: undefined,
  isConnectionFailedDialogOpen: false,
  connectionError: undefined,
  triggerReconnect: undefined,
  hostConnectionStatus: "idle",
  onSwitchEngine: null,
  wsl2Port: undefined,
  closeConnectDialog: () => set({ toConnectHost: undefined, isOpenConnectDialog: false }),
  setIsOpenConnectDialog: (isOpenConnectDialog) => set({ isOpenConnectDialog }),
  setToConnectHost: (toConnectHost) => set({ toConnectHost }),
  openConnectionFailedDialog: (connectionError) => set({ connectionError, isConnectionFailedDialogOpen: true }),
  closeConnectionFailedDialog: () => set({ connectionError: undefined, isConnectionFailedDialogOpen: false }),
  setTriggerReconnect: (triggerReconnect) => set({ triggerReconnect }),
  setHostConnectionStatus: (hostConnectionStatus) => set({ hostConnectionStatus }),
  setOnSwitchEngine: (onSwitchEngine) => set({ onSwitchEngine }),
  setWsl2Port: (wsl2Port) => set({ wsl2Port }),
});
