// Whether each container's image has a newer build in its registry, the backups an
// upgrade kept, the rollbacks that run and the key of the list's last automatic check.
import { containerCommands, type ContainerSummary } from "../../commands/container";
import { getErrorMessage } from "../../commands/errors";
import { imageCommands } from "../../commands/image";
import { createRegistryService } from "../../db/registry-service";
import { upgradeBackupService, type UpgradeBackupRow } from "../../db/upgrade-backup-service";
import { useSettingsStore } from "../settings-store";
import { LOCALHOST_ID } from "./hosts";
import type { Slice } from "./types";

export type UpgradeStatus =
  | { state: "checking" }
  | { state: "upgradable"; remoteDigest: string; localDigest: string }
  | { state: "up-to-date"; localDigest: string }
  | { state: "error"; message: string };

export interface ContainerUpgradesSlice {
  upgradeStatus: Record<string, UpgradeStatus>;
  upgradeBackups: Record<string, UpgradeBackupRow>;
  /** Ids of the containers whose rollback runs. */
  rollingBack: Record<string, true>;
  /** "{host id}:{Id of the first listed container}" of the last automatic check. */
  upgradeAutoCheckKey: string | null;
  checkContainerUpgrade(containerId: string, imageName: string, imageId: string, silent?: boolean): Promise<void>;
  autoCheckUpgrades(): Promise<void>;
  /** The check of every container at the user's request: the registry is asked afresh. */
  checkAllUpgrades(): Promise<void>;
  clearUpgradeStatus(): void;
  setRollingBack(containerId: string, running: boolean): void;
  setUpgradeAutoCheckKey(key: string): void;
  /** The list's refresh forgets the key, so the list it fetches is checked again. */
  forgetUpgradeAutoCheck(): void;
}

const UPGRADE_CHUNK = 3;

/**
 * The backup rows of the current host, keyed by the upgraded container's id, after the rows
 * of containers the engine no longer has are removed. A list of the running containers only
 * is completed by a list of all of them first, so a stopped container keeps its backup.
 */
export async function readUpgradeBackups(all: boolean, listed: ContainerSummary[]): Promise<Record<string, UpgradeBackupRow>> {
  const host = useSettingsStore.getState().lastSelectedHostId ?? LOCALHOST_ID;
  let every = listed;
  if (!all) {
    const full = await containerCommands.listContainer({ all: true });
    if (full?.length) every = full;
  }
  await upgradeBackupService.cleanupStale(host, every.map((c) => c.Id));
  const rows = await upgradeBackupService.getAll(host);
  return Object.fromEntries(rows.map((row) => [row.new_container_id, row]));
}

export const createContainerUpgradesSlice: Slice<ContainerUpgradesSlice> = (set, get) => {
  const setStatus = (id: string, status: UpgradeStatus) => set({ upgradeStatus: { ...get().upgradeStatus, [id]: status } });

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
    upgradeStatus: {},
    upgradeBackups: {},
    rollingBack: {},
    upgradeAutoCheckKey: null,

    async checkContainerUpgrade(containerId, imageName, imageId, silent = false) {
      if (!silent) setStatus(containerId, { state: "checking" });
      try {
        let credentials = null;
        try {
          const db = get().dbInstance;
          credentials = db ? await createRegistryService(db).resolveCredentials(imageName) : null;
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

    setRollingBack(containerId, running) {
      const next = { ...get().rollingBack };
      if (running) next[containerId] = true;
      else delete next[containerId];
      set({ rollingBack: next });
    },
    setUpgradeAutoCheckKey: (upgradeAutoCheckKey) => set({ upgradeAutoCheckKey }),
    forgetUpgradeAutoCheck: () => set({ upgradeAutoCheckKey: null }),
  };
};
