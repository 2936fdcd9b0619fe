// Which engine and which ports public tunnels are offered for, and how a port row is named.
import type { ContainerPort } from "../../../commands/container";
import type { TunnelPort } from "../../../commands/tunnel";
import { LOCALHOST_ID } from "../../../stores/app/hosts";
import type { TunnelEntry } from "../../../stores/app/tunnels";

export interface EngineSettings {
  lastSelectedHostId?: string;
  localConnectionType: string;
  tcpAddress: string | null;
}

/** Tunnels reach ports through this machine's loopback: only an engine on this machine qualifies. */
export function isLocalEngine(s: EngineSettings): boolean {
  if (s.lastSelectedHostId && s.lastSelectedHostId !== LOCALHOST_ID) return false;
  if (s.localConnectionType === "socket" || s.localConnectionType === "wsl2") return true;
  if (s.localConnectionType === "tcp" && s.tcpAddress) {
    try {
      const text = s.tcpAddress.startsWith("http") ? s.tcpAddress : `http://${s.tcpAddress}`;
      const host = new URL(text).hostname;
      return host === "localhost" || host === "127.0.0.1" || host === "[::1]";
    } catch {
      return false;
    }
  }
  return false;
}

/** A published TCP port bound where the core reaches it through loopback. */
export function isTunnelablePort(p: ContainerPort): boolean {
  if (!p.PublicPort) return false;
  if (p.Type && p.Type.toLowerCase() !== "tcp") return false;
  const ip = p.IP ?? "";
  return ip === "" || ip === "0.0.0.0" || ip === "::" || ip === "::1" || ip.startsWith("127.");
}

export const portRowKey = (p: ContainerPort) => `${p.IP ?? ""}:${p.PublicPort}:${p.PrivatePort}:${p.Type}`;

export const tunnelPortOf = (p: ContainerPort): TunnelPort => ({ hostIp: p.IP ?? "", hostPort: p.PublicPort ?? 0, containerPort: p.PrivatePort ?? 0 });

/** The store's item of a port of this container, if any. */
export const itemOfPort = (items: TunnelEntry[], containerId: string, p: ContainerPort) =>
  items.find((t) => t.containerId === containerId && t.hostIp === (p.IP ?? "") && t.hostPort === p.PublicPort);
