// The compose projects the engine's containers belong to.
import { composeCommands, type ComposeProject } from "../../commands/compose";
import { fetchInto } from "./list";
import type { Slice } from "./types";

export interface ComposeSlice {
  composeProjects: ComposeProject[];
  fetchComposeProjects(): Promise<void>;
}

export const createComposeSlice: Slice<ComposeSlice> = (set, get) => ({
  composeProjects: [],
  async fetchComposeProjects() {
    await fetchInto({ set, get }, "composeProjects", () => composeCommands.listComposeProjects(), {
      failure: "fetch compose projects error",
      noList: "empty",
    });
  },
});
