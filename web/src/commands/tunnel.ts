import { Channel } from "../bridge";
import { invoke } from "./call";
import type * as core from "./generated/types";

export type TunnelPort = core.TunnelPort;
export type TunnelInfo = core.TunnelInfo;

// What create_tunnels sends on its channel, one message per step of a port's tunnel.
export type TunnelEvent = {
  type: "starting" | "active" | "error" | "closed";
  host_ip: string;
  host_port: number;
  container_port: number;
  url?: string;
  message?: string;
};

// What install_cloudflared sends on its channel.
export interface CloudflaredDownloadProgress {
  stage: "resolving" | "downloading" | "verifying" | "extracting" | "complete";
  bytesDownloaded: number;
  totalBytes: number | null;
}

export const tunnelCommands = {
  checkCloudflaredInstalled: () => invoke("check_cloudflared_installed"),
  installCloudflared: (onMessage: (m: CloudflaredDownloadProgress) => void) =>
    invoke("install_cloudflared", { channel: new Channel<CloudflaredDownloadProgress>(onMessage) }),
  createTunnels: (containerId: string, ports: TunnelPort[], onMessage: (m: TunnelEvent) => void) =>
    invoke("create_tunnels", { containerId, ports, channel: new Channel<TunnelEvent>(onMessage) }),
  closeTunnel: (containerId: string, hostIp: string, hostPort: number) => invoke("close_tunnel", { containerId, hostIp, hostPort }),
  closeContainerTunnels: (containerId: string) => invoke("close_container_tunnels", { containerId }),
  listTunnels: () => invoke("list_tunnels"),
};
