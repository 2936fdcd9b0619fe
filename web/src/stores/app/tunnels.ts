import { tunnelCommands, type TunnelEvent, type TunnelPort } from "../../commands/tunnel";
import type { Slice } from "./types";

export interface TunnelEntry {
  containerId: string;
  containerPort: string;
  hostIp: string;
  hostPort: string;
  url: string;
  status: "starting" | "active" | "error" | "closing";
  error?: string;
}

export interface TunnelsSlice {
  tunnels: TunnelEntry[];
  createTunnels(containerId: string, ports: TunnelPort[]): Promise<void>;
  closeTunnel(containerId: string, hostIp: string, hostPort: string): Promise<void>;
  closeContainerTunnels(containerId: string): Promise<void>;
  refreshTunnels(): Promise<void>;
}

export const TUNNEL_STARTUP_TIMEOUT_MS = 35000;
const TUNNEL_CHECK_MS = 1000;

export const tunnelKey = (t: { containerId: string; hostIp: string; hostPort: string | number }) => `${t.containerId}:${t.hostIp}:${t.hostPort}`;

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

      const starting = () => get().tunnels.filter((t) => keys.has(tunnelKey(t)) && t.status === "starting");
      const check = setInterval(() => {
        if (!starting().length) {
          clearInterval(check);
          clearTimeout(timeout);
        }
      }, TUNNEL_CHECK_MS);
      const timeout = setTimeout(async () => {
        clearInterval(check);
        const pending = starting();
        if (!pending.length) return;
        const listed = await tunnelCommands.listTunnels().catch(() => []);
        const urls = new Map(listed.map((t) => [tunnelKey(t), t.url]));
        for (const t of pending) {
          const key = tunnelKey(t);
          const url = urls.get(key);
          update(key, (e) =>
            url !== undefined ? { ...e, status: "active", url, error: undefined } : { ...e, status: "error", error: "Tunnel startup timed out" },
          );
        }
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
      set({
        tunnels: listed.map((t) => ({
          containerId: t.containerId,
          // The core lists ports as numbers; entries hold them as the text they were created from.
          containerPort: String(t.containerPort),
          hostIp: t.hostIp,
          hostPort: String(t.hostPort),
          url: t.url,
          status: "active" as const,
        })),
      });
    },
  };
};
