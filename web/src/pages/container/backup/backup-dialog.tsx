// The backup dialog of one container: the pause switch, the save dialog, the run's stages
// and where the archive went. Closing it while the run goes on cancels the run.
import { useId, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Archive } from "lucide-react";
import { save as saveFileDialog } from "../../../api/dialog";
import { Channel } from "../../../bridge";
import { containerCommands } from "../../../commands/container";
import { getErrorMessage } from "../../../commands/errors";
import { Button } from "../../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../components/ui/dialog";
import { Label, Switch } from "../../../components/ui/inputs";
import { BACKUP_FILE_FILTERS, defaultBackupFileName, formatBackupSize, stagePercent, type BackupProgressMessage } from "./backup-rules";
import { RunFailed, StageBar } from "./run-status";

type Phase = "form" | "progress" | "done" | "error";

interface State {
  phase: Phase;
  pause: boolean;
  stage: string;
  percent: number;
  savedPath: string;
  fileSize: number;
  error: string;
}

const INITIAL: State = { phase: "form", pause: true, stage: "", percent: 0, savedPath: "", fileSize: 0, error: "" };

export interface BackupDialogProps {
  open: boolean;
  onClose(): void;
  /** The container's name: the backup's container argument and its task id. */
  name: string;
  /** The container's state as the engine lists it. */
  state: string;
}

export function BackupDialog({ open, onClose, name, state }: BackupDialogProps) {
  const { t } = useTranslation();
  const pauseId = useId();
  const [s, setS] = useState<State>(INITIAL);
  // A run cancelled by closing the dialog reports into nothing.
  const run = useRef(0);
  const set = (patch: Partial<State>) => setS((x) => ({ ...x, ...patch }));
  const running = state.toLowerCase() === "running";

  const close = () => {
    if (s.phase === "progress") void containerCommands.cancelBackup(name);
    run.current += 1;
    setS(INITIAL);
    onClose();
  };

  const start = async () => {
    const path = await saveFileDialog({ defaultPath: defaultBackupFileName(name), filters: BACKUP_FILE_FILTERS });
    if (!path) return;
    const mine = ++run.current;
    const current = () => run.current === mine;
    set({ phase: "progress", stage: "", percent: 0 });
    const channel = new Channel<BackupProgressMessage>((m) => {
      if (!current()) return;
      if (m.type === "Stage") set({ stage: m.name ?? "", percent: stagePercent(m) });
      else if (m.type === "Completed") set({ savedPath: m.path, fileSize: m.size, phase: "done" });
      else if (m.type === "Error") set({ error: m.message ?? t("container.backup.unknownError"), phase: "error" });
    });
    try {
      await containerCommands.backupContainer(name, path, { pause: s.pause }, channel);
      if (current()) toast.success(t("container.backup.success"));
    } catch (e) {
      if (current()) set({ error: getErrorMessage(e), phase: "error" });
    }
  };

  return (
    <Dialog open={open} onOpenChange={(o) => !o && close()}>
      <DialogContent className="max-w-lg">
        <DialogHeader>
          <DialogTitle>{t("container.backup.title")}</DialogTitle>
          <DialogDescription>{name}</DialogDescription>
        </DialogHeader>
        {s.phase === "form" && (
          <>
            {running && (
              <div className="flex flex-col gap-1.5">
                <div className="flex items-center gap-2">
                  <Switch id={pauseId} checked={s.pause} onCheckedChange={(pause) => set({ pause })} />
                  <Label htmlFor={pauseId}>{t("container.backup.pauseDuringBackup")}</Label>
                </div>
                <p className="text-xs text-muted-foreground">{t(s.pause ? "container.backup.pauseTip" : "container.backup.noPauseTip")}</p>
              </div>
            )}
            <DialogFooter>
              <Button type="button" variant="outline" onClick={close}>
                {t("common.cancel")}
              </Button>
              <Button type="button" onClick={() => void start()}>
                <Archive />
                {t("container.backup.backupButton")}
              </Button>
            </DialogFooter>
          </>
        )}
        {s.phase === "progress" && <StageBar stage={s.stage} percent={s.percent} />}
        {s.phase === "done" && (
          <>
            <div className="flex flex-col gap-1 text-sm">
              <div>
                {t("container.backup.savedTo")}: <span className="break-all font-mono">{s.savedPath}</span>
              </div>
              <div>
                {t("container.backup.fileSize")}: {formatBackupSize(s.fileSize)}
              </div>
            </div>
            <DialogFooter>
              <Button type="button" onClick={close}>
                {t("common.close")}
              </Button>
            </DialogFooter>
          </>
        )}
        {s.phase === "error" && <RunFailed error={s.error} onClose={close} />}
      </DialogContent>
    </Dialog>
  );
}
