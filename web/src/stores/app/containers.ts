// The engine's containers as the list pages, the tray and the palette show them.
import { containerCommands, type ContainerSummary } from "../../commands/container";
import { useSettingsStore } from "../settings-store";
import { readUpgradeBackups } from "./container-upgrades";
import { fetchInto } from "./list";
import type { Slice } from "./types";

export interface ContainersSlice {
  containers: ContainerSummary[];
  /** Counts the lists read: a page that reads more of a container reads again on each. */
  containersRead: number;
  fetchContainers(): Promise<void>;
  /** The container list and the compose projects, read again together (the list pages' refresh). */
  refreshContainerLists(): Promise<void>;
}

/**
 * The new list, with each record that did not change replaced by the one already held, so
 * that the pages redraw only the containers an engine event touched.
 */
export function keepUnchanged(held: ContainerSummary[], next: ContainerSummary[]): ContainerSummary[] {
  if (!held.length) return next;
  const before = new Map(held.map((c) => [c.Id, c]));
  let same = held.length === next.length;
  const out = next.map((c, i) => {
    const old = before.get(c.Id);
    const kept = old && JSON.stringify(old) === JSON.stringify(c) ? old : c;
    if (kept !== held[i]) same = false;
    return kept;
  });
  return same ? held : out;
}

export const createContainersSlice: Slice<ContainersSlice> = (set, get) => ({
  containers: [],
  containersRead: 0,

  async fetchContainers() {
    const all = useSettingsStore.getState().showAllContainers;
    const list = await fetchInto({ set, get }, "containers", () => containerCommands.listContainer({ all }), {
      failure: "fetch containers error",
      patch: (next, state) => ({ containers: keepUnchanged(state.containers, next), containersRead: state.containersRead + 1 }),
    });
    if (list) readUpgradeBackups(all, list).then((upgradeBackups) => set({ upgradeBackups }), () => {});
  },

  async refreshContainerLists() {
    await Promise.all([get().fetchContainers(), get().fetchComposeProjects()]);
  },
});
