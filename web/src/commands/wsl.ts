import { Channel } from "../bridge";
import { invokePending } from "./call";

export interface WslDetectResult {
  wslInstalled: boolean;
  vmPlatformEnabled: boolean;
  distroExists: boolean;
  distroRunning: boolean;
  dockerdRunning: boolean;
  dockerVersion: string | null;
}

export const wslCommands = {
  detectWsl: () => invokePending<WslDetectResult>("detect_wsl"),
  importDistro: () => invokePending<string>("import_distro"),
  setupDockerEngine: (onMessage: (m: { message: string; isError: boolean }) => void) =>
    invokePending<void>("setup_docker_engine", { onMessage: new Channel(onMessage) }),
  unregisterDistro: () => invokePending<unknown>("unregister_distro"),
  startDockerd: () => invokePending<number>("start_dockerd"),
  stopDockerd: () => invokePending<void>("stop_dockerd"),
  getDaemonStatus: () => invokePending<Record<string, unknown>>("get_daemon_status"),
  getWslResourceUsage: () => invokePending<Record<string, unknown>>("get_wsl_resource_usage"),
};
