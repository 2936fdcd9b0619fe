// What the rows, the header and the upgrade pieces ask of the page that holds them: the
// page's dialogs, mounted once (by ContainerDialogs) and opened from here.
import { createContext, useContext } from "react";
import type { ContainerSummary } from "../../../commands/container";

export interface CommitTarget {
  name: string;
  state: string;
}

export interface ContainerPageActions {
  openCommit(target: CommitTarget): void;
  openRename(name: string): void;
  openStopRestart(name: string, type: "stop" | "restart"): void;
  openRemove(name: string): void;
  /** The creation dialog; a clone hands the inspect record of the container it copies. */
  openCreate(cloneSource?: Record<string, unknown>): void;
  openUpgrade(container: ContainerSummary): void;
  openRollback(container: ContainerSummary): void;
  /** The backup dialog of a container, by its name and listed state. */
  openBackup(target: CommitTarget): void;
  openRestore(): void;
  /** The tunnels dialog of a container. */
  openTunnels(container: ContainerSummary): void;
}

const none = () => {};

export const ContainerPageContext = createContext<ContainerPageActions>({
  openCommit: none,
  openRename: none,
  openStopRestart: none,
  openRemove: none,
  openCreate: none,
  openUpgrade: none,
  openRollback: none,
  openBackup: none,
  openRestore: none,
  openTunnels: none,
});

export const useContainerPage = () => useContext(ContainerPageContext);
