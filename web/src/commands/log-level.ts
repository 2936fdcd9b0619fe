import { invoke } from "./call";

export type LogLevel = "trace" | "debug" | "info" | "warn" | "error";

export const logLevelCommands = {
  setLogLevel: (level: string) => invoke("set_log_level", { level }),
};
