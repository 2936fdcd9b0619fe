// The engine hosts stored in the application database, beside the built-in local one,
// and how long each takes to answer.
import { stateCommands } from "../../commands/state";
import { createHostService, type Host } from "../../db/host-service";
import { fetchInto } from "./list";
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
  fetchHosts(): Promise<void>;
  fetchHostLatencies(): Promise<void>;
  setHosts(hosts: Host[]): void;
  /** The host dialog: open, and the host it edits (none while adding). */
  hostDialogOpen: boolean;
  initialHost?: Host;
  openAddHostDialog(): void;
  openEditHostDialog(host: Host): void;
  closeHostDialog(): void;
}

export const createHostsSlice: Slice<HostsSlice> = (set, get) => ({
  hosts: [],
  hostLatencyMap: {},

  async fetchHosts() {
    const db = get().dbInstance;
    if (!db) return;
    await fetchInto({ set, get }, "hosts", () => createHostService(db).getAllHosts());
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

  hostDialogOpen: false,
  initialHost: undefined,
  openAddHostDialog: () => set({ hostDialogOpen: true, initialHost: undefined }),
  openEditHostDialog: (host) => set({ hostDialogOpen: true, initialHost: host }),
  closeHostDialog: () => set({ hostDialogOpen: false, initialHost: undefined }),
});
