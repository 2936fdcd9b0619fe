import { invoke } from "./call";

/** Replaces the global shortcut of the command palette; rejects with the reason when it cannot be registered. */
export const updateGlobalShortcut = (shortcut: string) => invoke("update_global_shortcut", { shortcut });
