// The container page's dialogs with the state of each: mounted once around the page, and
// opened by whatever inside calls the page context's openers.
import { useMemo, useState, type ReactNode } from "react";
import type { ContainerSummary } from "../../commands/container";
import { BackupDialog } from "./backup/backup-dialog";
import { RestoreDialog } from "./backup/restore-dialog";
import { CommitDialog } from "./commit-dialog";
import { CreateContainerDialog } from "./create/create-container-dialog";
import { RemoveContainerDialog } from "./dialogs/remove-dialog";
import { RenameContainerDialog } from "./dialogs/rename-dialog";
import { StopRestartDialog } from "./dialogs/timeout-dialog";
import { ContainerPageContext, type CommitTarget, type ContainerPageActions } from "./list/container-page-context";
import { TunnelsDialog } from "./tunnels/tunnels-dialog";
import { UpgradeDialogs } from "./upgrade";

/** A dialog's state: whether it shows and what it was opened for (kept while it closes). */
interface Shown<T> {
  open: boolean;
  target: T;
}

const closed = <T,>(target: T): Shown<T> => ({ open: false, target });
const shut = <T,>(dialog: Shown<T>): Shown<T> => ({ ...dialog, open: false });

export function ContainerDialogs({ children }: { children?: ReactNode }) {
  const [commit, setCommit] = useState<Shown<CommitTarget>>(closed({ name: "", state: "" }));
  const [rename, setRename] = useState<Shown<string>>(closed(""));
  const [stopRestart, setStopRestart] = useState<Shown<{ name: string; type: "stop" | "restart" }>>(closed({ name: "", type: "stop" }));
  const [remove, setRemove] = useState<Shown<string>>(closed(""));
  const [create, setCreate] = useState<Shown<Record<string, unknown> | null>>(closed(null));
  const [upgrading, setUpgrading] = useState<ContainerSummary | null>(null);
  const [rollback, setRollback] = useState<ContainerSummary | null>(null);
  const [backup, setBackup] = useState<Shown<CommitTarget>>(closed({ name: "", state: "" }));
  const [restoreOpen, setRestoreOpen] = useState(false);
  const [tunnels, setTunnels] = useState<Shown<ContainerSummary | null>>(closed(null));

  const actions = useMemo<ContainerPageActions>(
    () => ({
      openCommit: (target) => setCommit({ open: true, target }),
      openRename: (name) => setRename({ open: true, target: name }),
      openStopRestart: (name, type) => setStopRestart({ open: true, target: { name, type } }),
      openRemove: (name) => setRemove({ open: true, target: name }),
      openCreate: (cloneSource) => setCreate((c) => ({ open: true, target: cloneSource ?? c.target })),
      openUpgrade: setUpgrading,
      openRollback: setRollback,
      openBackup: (target) => setBackup({ open: true, target }),
      openRestore: () => setRestoreOpen(true),
      openTunnels: (container) => setTunnels({ open: true, target: container }),
    }),
    [],
  );

  return (
    <ContainerPageContext.Provider value={actions}>
      {children}
      <RemoveContainerDialog open={remove.open} name={remove.target} onClose={() => setRemove(shut)} />
      <RenameContainerDialog open={rename.open} name={rename.target} onClose={() => setRename(shut)} />
      <StopRestartDialog open={stopRestart.open} {...stopRestart.target} onClose={() => setStopRestart(shut)} />
      <CommitDialog
        open={commit.open}
        onOpenChange={(open) => setCommit((c) => ({ ...c, open }))}
        name={commit.target.name}
        state={commit.target.state}
      />
      <CreateContainerDialog open={create.open} cloneSource={create.target} onClose={() => setCreate(closed(null))} />
      <BackupDialog open={backup.open} name={backup.target.name} state={backup.target.state} onClose={() => setBackup(shut)} />
      <RestoreDialog open={restoreOpen} onClose={() => setRestoreOpen(false)} />
      <TunnelsDialog open={tunnels.open} container={tunnels.target} onClose={() => setTunnels(shut)} />
      <UpgradeDialogs upgrading={upgrading} rollback={rollback} onCloseUpgrade={() => setUpgrading(null)} onCloseRollback={() => setRollback(null)} />
    </ContainerPageContext.Provider>
  );
}
