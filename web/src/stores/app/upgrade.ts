// Which container the upgrade or rollback dialog is open for, the rollbacks that run, and
// the key of the last automatic upgrade check of the container list.
import type { ContainerSummary } from "../../commands/container";
import type { Slice } from "./types";

export interface UpgradeSlice {
  upgradeDialogContainer: ContainerSummary | null;
  rollbackDialogContainer: ContainerSummary | null;
  /** Ids of the containers whose rollback runs. */
  rollingBack: Record<string, true>;
  /** "{host id}:{Id of the first listed container}" of the last automatic check. */
  upgradeAutoCheckKey: string | null;
  openUpgradeDialog(container: ContainerSummary): void;
  closeUpgradeDialog(): void;
  openRollbackDialog(container: ContainerSummary): void;
  closeRollbackDialog(): void;
  setRollingBack(containerId: string, running: boolean): void;
  setUpgradeAutoCheckKey(key: string): void;
  /** The list's refresh forgets the key, so the list it fetches is checked again. */
  forgetUpgradeAutoCheck(): void;
}

export const createUpgradeSlice: Slice<UpgradeSlice> = (set, get) => ({
  upgradeDialogContainer: null,
  rollbackDialogContainer: null,
  rollingBack: {},
  upgradeAutoCheckKey: null,
  openUpgradeDialog: (upgradeDialogContainer) => set({ upgradeDialogContainer }),
  closeUpgradeDialog: () => set({ upgradeDialogContainer: null }),
  openRollbackDialog: (rollbackDialogContainer) => set({ rollbackDialogContainer }),
  closeRollbackDialog: () => set({ rollbackDialogContainer: null }),
  setRollingBack(containerId, running) {
    const next = { ...get().rollingBack };
    if (running) next[containerId] = true;
    else delete next[containerId];
    set({ rollingBack: next });
  },
  setUpgradeAutoCheckKey: (upgradeAutoCheckKey) => set({ upgradeAutoCheckKey }),
  forgetUpgradeAutoCheck: () => set({ upgradeAutoCheckKey: null }),
});
