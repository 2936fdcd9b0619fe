import { containerCommands, type ContainerSummary } from "../../commands/container";
import { imageCommands } from "../../commands/image";
import { getErrorMessage } from "../../commands/errors";
import { registryService } from "../../db/registry-access";
import { upgradeBackupService, type UpgradeBackupRow } from "../../db/upgrade-backup-service";
import { useSettingsStore } from "../settings-store";
import { LOCALHOST_ID } from "./hosts";
import type { Slice } from "./types";

export type UpgradeStatus =
  | { state: "checking" }
  | { state: "upgradable"; remoteDigest: string; localDigest: string }
  | { state: "up-to-date"; localDigest: string }
  | { state: "error"; message: string };

export interface ContainersSlice {
  containers: ContainerSummary[];
  /** Counts the lists read: a page that reads more of a container reads again on each. */
  containersRead: number;
  upgradeStatus: Record<string, UpgradeStatus>;
  upgradeBackups: Record<string, UpgradeBackupRow>;
  fetchContainers(): Promise<void>;
  /** The container list and the compose projects, read again together (the list pages' refresh). */
  refreshContainerLists(): Promise<void>;
  checkContainerUpgrade(containerId: string, imageName: string, imageId: string, silent?: boolean): Promise<void>;
  autoCheckUpgrades(): Promise<void>;
  /** The check of every container at the user's request: the registry is asked afresh. */
  checkAllUpgrades(): Promise<void>;
  clearUpgradeStatus(): void;
}

const UPGRADE_CHUNK = 3;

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

export const createContainersSlice: Slice<ContainersSlice> = (set, get) => {
  const setStatus = (id: string, status: UpgradeStatus) => set({ upgradeStatus: { ...get().upgradeStatus, [id]: status } });

  async function refreshUpgradeBackups(all: boolean, listed: ContainerSummary[]) {
    const host = useSettingsStore.getState().lastSelectedHostId ?? LOCALHOST_ID;
    let every = listed;
    if (!all) {
      const full = await containerCommands.listContainer({ all: true });
      if (full?.length) every = full;
    }
    await upgradeBackupService.cleanupStale(host, every.map((c) => c.Id));
    const rows = await upgradeBackupService.getAll(host);
    set({ upgradeBackups: Object.fromEntries(rows.map((row) => [row.new_container_id, row])) });
  }

  /**
   * Checks one container per image (by "{Image}:{ImageID}"), three at a time, after emptying every
   * status. A silent run shares only "upgradable" with the rest of a group; a loud one shares any.
   */
  async function checkGroups(silent: boolean) {
    const candidates = get().containers.filter((c) => c.Image && c.Id && c.ImageID);
    set({ upgradeStatus: {} });
    const groups = new Map<string, { image: string; imageId: string; ids: string[] }>();
    for (const c of candidates) {
      const key = `${c.Image}:${c.ImageID}`;
      const group = groups.get(key);
      if (group) group.ids.push(c.Id);
      else groups.set(key, { image: c.Image as string, imageId: c.ImageID as string, ids: [c.Id] });
    }
    const list = [...groups.values()];
    for (let i = 0; i < list.length; i += UPGRADE_CHUNK) {
      await Promise.all(
        list.slice(i, i + UPGRADE_CHUNK).map(async (group) => {
          await get().checkContainerUpgrade(group.ids[0], group.image, group.imageId, silent);
          const status = get().upgradeStatus[group.ids[0]];
          if (!silent && status?.state === "error") console.error(`Failed to check upgrade for ${group.image}:`, status.message);
          if (group.ids.length > 1 && status && (!silent || status.state === "upgradable")) {
            const spread = Object.fromEntries(group.ids.slice(1).map((id) => [id, status]));
            set({ upgradeStatus: { ...get().upgradeStatus, ...spread } });
          }
        }),
      );
    }
  }

  return {
    containers: [],
    containersRead: 0,
    upgradeStatus: {},
    upgradeBackups: {},

    async fetchContainers() {
      const all = useSettingsStore.getState().showAllContainers;
      try {
        const list = await containerCommands.listContainer({ all });
        if (!list) return;
        set({ containers: keepUnchanged(get().containers, list), containersRead: get().containersRead + 1 });
        refreshUpgradeBackups(all, list).catch(() => {});
      } catch (error) {
        console.error("fetch containers error", error);
      }
    },

    async refreshContainerLists() {
      await Promise.all([get().fetchContainers(), get().fetchComposeProjects()]);
    },

    async checkContainerUpgrade(containerId, imageName, imageId, silent = false) {
      if (!silent) setStatus(containerId, { state: "checking" });
      try {
        let credentials = null;
        try {
          credentials = await registryService().resolveCredentials(imageName);
        } catch {
          credentials = null;
        }
        const result = await imageCommands.checkImageUpgrade(imageName, imageId, credentials);
        const localDigest = result.local_digest ?? "";
        if (result.upgradable) setStatus(containerId, { state: "upgradable", remoteDigest: result.remote_digest ?? "", localDigest });
        else if (!silent) setStatus(containerId, { state: "up-to-date", localDigest });
      } catch (error) {
        if (!silent) setStatus(containerId, { state: "error", message: getErrorMessage(error) || "Failed to check upgrade" });
      }
    },

    async autoCheckUpgrades() {
      await checkGroups(true);
    },

    async checkAllUpgrades() {
      try {
        await imageCommands.clearDigestCache();
      } catch (error) {
        console.error("clear_digest_cache error", error);
      }
      await checkGroups(false);
    },

    clearUpgradeStatus: () => set({ upgradeStatus: {} }),
  };
};
