import { tunnelCommands, type TunnelEvent, type TunnelInfo, type TunnelPort } from "../../commands/tunnel";
import type { Slice } from "./types";

export interface TunnelEntry {
  containerId: string;
  containerPort: number;
  hostIp: string;
  hostPort: number;
  url: string;
  status: "starting" | "active" | "error" | "closing" | "closed";
  error?: string;
}

export interface TunnelsSlice {
  tunnels: TunnelEntry[];
  createTunnels(containerId: string, ports: TunnelPort[]): Promise<void>;
  closeTunnel(containerId: string, hostIp: string, hostPort: number): Promise<void>;
  closeContainerTunnels(containerId: string): Promise<void>;
  refreshTunnels(): Promise<void>;
}

export const TUNNEL_STARTUP_TIMEOUT_MS = 35000;
const TUNNEL_CHECK_MS = 1000;

export const tunnelKey = (t: { containerId: string; hostIp: string; hostPort: number }) => `${t.containerId}:${t.hostIp}:${t.hostPort}`;

// A listed tunnel is active only once the core knows its address; before that it is still starting.
const fromListed = (t: TunnelInfo): TunnelEntry => ({
  containerId: t.containerId,
  containerPort: t.containerPort,
  hostIp: t.hostIp,
  hostPort: t.hostPort,
  url: t.url,
  status: t.url ? "active" : "starting",
});

// The items of one request still starting when its wait is over: active with the listed address,
// else timed out (a tunnel listed without an address has not come up either).
export function resolveStartingTunnels(items: TunnelEntry[], keys: Set<string>, listed: TunnelInfo[]): TunnelEntry[] {
  const urls = new Map(listed.map((t) => [tunnelKey(t), t.url]));
  return items.map((t) => {
    const key = tunnelKey(t);
    if (t.status !== "starting" || !keys.has(key)) return t;
    const url = urls.get(key);
    return url ? { ...t, status: "active", url, error: undefined } : { ...t, status: "error", error: "Tunnel startup timed out" };
  });
}

export const createTunnelsSlice: Slice<TunnelsSlice> = (set, get) => {
  const update = (key: string, change: (t: TunnelEntry) => TunnelEntry | null) =>
    set({
      tunnels: get().tunnels.flatMap((t) => {
        if (tunnelKey(t) !== key) return [t];
        const next = change(t);
        return next ? [next] : [];
      }),
    });

  return {
    tunnels: [],

    async createTunnels(containerId, ports) {
      const entries: TunnelEntry[] = ports.map((p) => ({ containerId, ...p, url: "", status: "starting" }));
      const keys = new Set(entries.map(tunnelKey));
      set({ tunnels: [...get().tunnels.filter((t) => !keys.has(tunnelKey(t))), ...entries] });

      const onMessage = (m: TunnelEvent) => {
        const key = tunnelKey({ containerId, hostIp: m.host_ip, hostPort: m.host_port });
        if (m.type === "active") update(key, (t) => ({ ...t, status: "active", url: m.url ?? "", error: undefined }));
        else if (m.type === "error") update(key, (t) => ({ ...t, status: "error", error: m.message }));
        else if (m.type === "closed") update(key, () => null);
      };

      try {
        await tunnelCommands.createTunnels(containerId, ports, onMessage);
      } catch {
        set({ tunnels: get().tunnels.filter((t) => !keys.has(tunnelKey(t))) });
        return;
      }

      const starting = () => get().tunnels.some((t) => keys.has(tunnelKey(t)) && t.status === "starting");
      const check = setInterval(() => {
        if (!starting()) {
          clearInterval(check);
          clearTimeout(timeout);
        }
      }, TUNNEL_CHECK_MS);
      const timeout = setTimeout(async () => {
        clearInterval(check);
        if (!starting()) return;
        const listed = await tunnelCommands.listTunnels().catch((): TunnelInfo[] => []);
        set({ tunnels: resolveStartingTunnels(get().tunnels, keys, listed) });
      }, TUNNEL_STARTUP_TIMEOUT_MS);
    },

    async closeTunnel(containerId, hostIp, hostPort) {
      const key = tunnelKey({ containerId, hostIp, hostPort });
      update(key, (t) => ({ ...t, status: "closing" }));
      await tunnelCommands.closeTunnel(containerId, hostIp, hostPort);
      update(key, () => null);
    },

    async closeContainerTunnels(containerId) {
      await tunnelCommands.closeContainerTunnels(containerId);
      set({ tunnels: get().tunnels.filter((t) => t.containerId !== containerId) });
    },

    async refreshTunnels() {
      const listed = await tunnelCommands.listTunnels();
      set({ tunnels: listed.map(fromListed) });
    },
  };
};
