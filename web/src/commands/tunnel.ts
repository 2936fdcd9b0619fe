import { Channel } from "../bridge";
import { invoke, invokePending } from "./call";
import type * as core from "./generated/types";

export interface TunnelPort {
  hostIp: string;
  hostPort: string;
  containerPort: string;
}

export type TunnelInfo = core.TunnelInfo;

export type TunnelEvent = {
  type: "starting" | "active" | "error" | "closed";
  host_ip: string;
  host_port: string;
  container_port: string;
  url?: string;
  message?: string;
};

export const tunnelCommands = {
  checkCloudflaredInstalled: () => invokePending<boolean>("check_cloudflared_installed"),
  installCloudflared: (onMessage: (m: unknown) => void) => invokePending<unknown>("install_cloudflared", { channel: new Channel(onMessage) }),
  createTunnels: (containerId: string, ports: TunnelPort[], onMessage: (m: TunnelEvent) => void) =>
    invokePending<unknown>("create_tunnels", { containerId, ports, channel: new Channel<TunnelEvent>(onMessage) }),
  closeTunnel: (containerId: string, hostIp: string, hostPort: string) => invokePending<void>("close_tunnel", { containerId, hostIp, hostPort }),
  closeContainerTunnels: (containerId: string) => invokePending<void>("close_container_tunnels", { containerId }),
  listTunnels: () => invoke("list_tunnels"),
};
