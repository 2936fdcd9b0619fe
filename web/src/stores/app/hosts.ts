import { stateCommands } from "../../commands/state";
import { createHostService, type Host } from "../../db/host-service";
import type { Slice } from "./types";

export const LOCALHOST_ID = "LOCALHOST";

/** The built-in host: this machine's engine; never stored and without a credential. */
export const LOCALHOST: Host = {
  id: LOCALHOST_ID,
  label: "Localhost",
  username: "root",
  address: "localhost",
  port: 0,
  icon: "carbon:image-store-local",
  authMode: "password",
  socketPath: "",
  runtimePreference: "auto",
  createdAt: "",
};

export interface HostsSlice {
  hosts: Host[];
  hostLatencyMap: Record<string, number>;
  hostDialogOpen: boolean;
  initialHost?: Host;
  fetchHosts(): Promise<void>;
  fetchHostLatencies(): Promise<void>;
  setHosts(hosts: Host[]): void;
  setHostDialogOpen(open: boolean): void;
  setInitialHost(host: Host): void;
  removeInitialHost(): void;
  openAddHostDialog(): void;
  closeAddHostDialog(): void;
  openEditHostDialog(host: Host): void;
  closeEditHostDialog(): void;
}

export const createHostsSlice: Slice<HostsSlice> = (set, get) => ({
  hosts: [],
  hostLatencyMap: {},
  hostDialogOpen: false,

  async fetchHosts() {
    const db = get().dbInstance;
    if (!db) return;
    set({ hosts: await createHostService(db).getAllHosts() });
  },

  async fetchHostLatencies() {
    set({ hostLatencyMap: {} });
    await Promise.all(
      get().hosts.map((host) =>
        stateCommands.pingHost(host.address).then(
          (ms) => set({ hostLatencyMap: { ...get().hostLatencyMap, [host.id]: ms } }),
          () => {},
        ),
      ),
    );
  },

  setHosts: (hosts) => set({ hosts }),
  setHostDialogOpen: (hostDialogOpen) => set({ hostDialogOpen }),
  setInitialHost: (initialHost) => set({ initialHost }),
  removeInitialHost: () => set({ initialHost: undefined }),
  openAddHostDialog: () => set({ hostDialogOpen: true, initialHost: undefined }),
  closeAddHostDialog: () => set({ hostDialogOpen: false, initialHost: undefined }),
  openEditHostDialog: (initialHost) => set({ hostDialogOpen: true, initialHost }),
  closeEditHostDialog: () => set({ hostDialogOpen: false, initialHost: undefined }),
});
