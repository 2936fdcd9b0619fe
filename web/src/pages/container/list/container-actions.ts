// The row actions that run at once (no dialog of their own): each reports its
// outcome in a toast and leaves refreshing to the engine's events.
import type { TFunction } from "i18next";
import { toast } from "sonner";
import { containerCommands } from "../../../commands/container";
import { getErrorMessage } from "../../../commands/errors";

export type LifecycleAction = "start" | "pause" | "unpause";

const SEND: Record<LifecycleAction, (name: string) => Promise<unknown>> = {
  start: (name) => containerCommands.startContainer(name),
  pause: (name) => containerCommands.pauseContainer(name),
  unpause: (name) => containerCommands.unpauseContainer(name),
};
const DONE: Record<LifecycleAction, string> = {
  start: "containerList.toast.started",
  pause: "containerList.toast.paused",
  unpause: "containerList.toast.resumed",
};
const FAILED: Record<LifecycleAction, string> = {
  start: "Failed to start container",
  pause: "Failed to pause container",
  unpause: "Failed to unpause container",
};

export async function runLifecycleAction(action: LifecycleAction, name: string, t: TFunction): Promise<void> {
  try {
    await SEND[action](name);
    toast.success(t(DONE[action]));
  } catch (error) {
    console.error(FAILED[action], error);
    toast.error(getErrorMessage(error));
  }
}

/** Hands the container's inspect record to the creation dialog and opens it. */
export async function cloneContainer(name: string, openCreate: (cloneSource: Record<string, unknown>) => void): Promise<void> {
  try {
    openCreate(await containerCommands.inspectContainerConfig(name));
  } catch (error) {
    toast.error(getErrorMessage(error));
  }
}
