// The one layer through which pages and stores call the core.
export { getErrorMessage, parseAppError } from "./errors";
export * from "./container";
export * from "./log-level";
export * from "./compose";
export * from "./tray";
export * from "./stats";
export * from "./system";
export * from "./event-storage";
export * from "./events";
export * from "./state";
export * from "./network";
export * from "./runtime";
export * from "./tunnel";
export * from "./volume";
export * from "./image";
export * from "./forward";
export * from "./wsl";
export * from "./k8s";
