import { Channel } from "../bridge";
import { invoke } from "./call";

export interface TunnelPort {
  hostIp: string;
  hostPort: string;
  containerPort: string;
}

export interface TunnelInfo extends TunnelPort {
  containerId: string;
  url: string;
}

export type TunnelEvent = {
  type: "starting" | "active" | "error" | "closed";
  host_ip: string;
  host_port: string;
  container_port: string;
  url?: string;
  message?: string;
};

export const tunnelCommands = {
  checkCloudflaredInstalled: () => invoke<boolean>("check_cloudflared_installed"),
  installCloudflared: (onMessage: (m: unknown) => void) => invoke<unknown>("install_cloudflared", { channel: new Channel(onMessage) }),
  createTunnels: (containerId: string, ports: TunnelPort[], onMessage: (m: TunnelEvent) => void) =>
    invoke<unknown>("create_tunnels", { containerId, ports, channel: new Channel<TunnelEvent>(onMessage) }),
  closeTunnel: (containerId: string, hostIp: string, hostPort: string) => invoke<void>("close_tunnel", { containerId, hostIp, hostPort }),
  closeContainerTunnels: (containerId: string) => invoke<void>("close_container_tunnels", { containerId }),
  listTunnels: () => invoke<TunnelInfo[]>("list_tunnels"),
};
