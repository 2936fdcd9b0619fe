// Which engine runs behind the connection in use, and whether its command-line tool is installed.
import { getErrorMessage } from "../../commands/errors";
import { runtimeCommands, type RuntimeContext } from "../../commands/runtime";
import { stateCommands } from "../../commands/state";
import type { Slice } from "./types";

export interface RuntimeSlice {
  currentRuntimeContext?: RuntimeContext;
  isDockerCliInstalled: boolean;
  refreshCurrentRuntimeContext(): Promise<void>;
  checkDockerCliInstalled(): Promise<void>;
}

export const createRuntimeSlice: Slice<RuntimeSlice> = (set) => ({
  currentRuntimeContext: undefined,
  isDockerCliInstalled: true,
  async refreshCurrentRuntimeContext() {
    try {
      set({ currentRuntimeContext: await runtimeCommands.getCurrentRuntimeContext() });
    } catch (error) {
      set({ currentRuntimeContext: undefined });
      throw new Error(getErrorMessage(error));
    }
  },
  async checkDockerCliInstalled() {
    set({ isDockerCliInstalled: await stateCommands.checkDockerCliInstalled() });
  },
});
