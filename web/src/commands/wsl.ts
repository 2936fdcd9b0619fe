import { Channel } from "../bridge";
import { invoke } from "./call";
import type * as core from "./generated/types";

export type WslDetectResult = core.WslDetectResult;
export type DaemonStatus = core.DaemonStatus;
export type WslResourceUsage = core.WslResourceUsage;
export type WslProcessInfo = core.WslProcessInfo;
export type DaemonConfigFile = core.DaemonConfigFile;
export interface SetupMessage {
  message: string;
  isError: boolean;
}

export const wslCommands = {
  /** Whether the own engine is offered here (on Windows; elsewhere when a `wsl` program was there at start). */
  engineOffered: () => invoke("wsl_engine_offered"),
  detectWsl: () => invoke("detect_wsl"),
  importDistro: () => invoke("import_distro"),
  setupDockerEngine: (onMessage: (m: SetupMessage) => void) =>
    invoke("setup_docker_engine", { onMessage: new Channel<SetupMessage>(onMessage) }),
  unregisterDistro: () => invoke("unregister_distro"),
  startDockerd: () => invoke("start_dockerd"),
  stopDockerd: () => invoke("stop_dockerd"),
  getDaemonStatus: () => invoke("get_daemon_status"),
  getWslResourceUsage: () => invoke("get_wsl_resource_usage"),
  readDaemonConfig: () => invoke("read_daemon_config"),
  writeDaemonConfig: (config: string) => invoke("write_daemon_config", { config }),
  applyDaemonConfig: (config: string) => invoke("apply_daemon_config", { config }),
};
