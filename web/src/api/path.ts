// The shell's path facility: path texts worked out the way the core's file system sees them.
import { invoke } from "../bridge";

/** The folder that holds a path. */
export const dirname = (path: string) => invoke<string>("plugin:path|dirname", { path });

/** The user's home folder, with `sub` joined under it. */
export const homeDir = (sub?: string) => invoke<string>("plugin:path|resolve_directory", { directory: "home", ...(sub ? { path: sub } : {}) });
