import { Channel } from "../bridge";
import { invoke } from "./call";

export interface WslDetectResult {
  wslInstalled: boolean;
  vmPlatformEnabled: boolean;
  distroExists: boolean;
  distroRunning: boolean;
  dockerdRunning: boolean;
  dockerVersion: string | null;
}

export const wslCommands = {
  detectWsl: () => invoke<WslDetectResult>("detect_wsl"),
  importDistro: () => invoke<string>("import_distro"),
  setupDockerEngine: (onMessage: (m: { message: string; isError: boolean }) => void) =>
    invoke<void>("setup_docker_engine", { onMessage: new Channel(onMessage) }),
  unregisterDistro: () => invoke<unknown>("unregister_distro"),
  startDockerd: () => invoke<number>("start_dockerd"),
  stopDockerd: () => invoke<void>("stop_dockerd"),
  getDaemonStatus: () => invoke<Record<string, unknown>>("get_daemon_status"),
  getWslResourceUsage: () => invoke<Record<string, unknown>>("get_wsl_resource_usage"),
};
