// The dialog that upgrades one container of the list to the newest image of its reference.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { AlertTriangle, ArrowRight, CheckCircle2, Loader2, XCircle } from "lucide-react";
import { Button } from "../../../components/ui/button";
import { Checkbox, Label } from "../../../components/ui/inputs";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../components/ui/dialog";
import { containerCommands, type ContainerSummary } from "../../../commands/container";
import { getErrorMessage } from "../../../commands/errors";
import { useAppStore } from "../../../stores/app";
import { displayName, isRunning, runUpgrade, shortDigest, type UpgradeProgressMessage, type UpgradeStep } from "./upgrade-flow";

type Phase = "confirm" | "upgrading" | "done" | "error";

interface Progress {
  step: UpgradeStep | "";
  message: string;
  current?: number;
  total?: number;
}

const EMPTY_PROGRESS: Progress = { step: "", message: "" };

interface MountRecord {
  Type?: string;
  Name?: string;
}

function ImageBox({ label, image, digest }: { label: string; image: string; digest: string }) {
  return (
    <div className="min-w-0 flex-1 rounded-md border bg-muted/30 p-3">
      <div className="text-xs text-muted-foreground">{label}</div>
      <div className="truncate font-mono text-sm" title={image}>
        {image}
      </div>
      {digest && <div className="font-mono text-xs text-muted-foreground">{digest}</div>}
    </div>
  );
}

function Warning({ children }: { children: string }) {
  return (
    <div className="flex items-start gap-2 rounded-md border border-orange-300 bg-orange-50 p-2 text-xs text-orange-900 dark:border-orange-500/40 dark:bg-orange-500/10 dark:text-orange-200">
      <AlertTriangle className="mt-0.5 size-3.5 shrink-0" />
      <span>{children}</span>
    </div>
  );
}

export function ContainerUpgradeDialog({ container, onClose }: { container: ContainerSummary | null; onClose(): void }) {
  const { t } = useTranslation();
  const status = useAppStore((s) => (container ? s.upgradeStatus[container.Id] : undefined));
  const [backup, setBackup] = useState(true);
  const [autoRemove, setAutoRemove] = useState(false);
  const [phase, setPhase] = useState<Phase>("confirm");
  const [progress, setProgress] = useState<Progress>(EMPTY_PROGRESS);
  const [error, setError] = useState("");
  // Messages of a run the dialog no longer shows (it closed in between) are dropped.
  const run = useRef(0);

  const reset = () => {
    run.current++;
    setBackup(true);
    setAutoRemove(false);
    setPhase("confirm");
    setProgress(EMPTY_PROGRESS);
    setError("");
  };

  useEffect(() => {
    if (!container) return;
    let live = true;
    containerCommands.inspectContainerConfig(container.Id).then(
      (record) => live && setAutoRemove((record.HostConfig as { AutoRemove?: boolean } | undefined)?.AutoRemove === true),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [container]);

  if (!container) return null;
  const name = displayName(container);
  const image = container.Image ?? "";
  const upgradable = status?.state === "upgradable" ? status : undefined;
  const mounts = (container.Mounts as MountRecord[] | undefined) ?? [];

  const close = () => {
    reset();
    onClose();
  };

  const start = async () => {
    const mine = ++run.current;
    const shown = () => run.current === mine;
    setPhase("upgrading");
    setProgress(EMPTY_PROGRESS);
    let announced = false;
    const onProgress = (m: UpgradeProgressMessage) => {
      if (!shown()) return;
      const detail = m.pull_progress?.progress_detail;
      setProgress((p) => ({
        step: m.step,
        message: m.message,
        ...(detail ? { current: detail.current ?? undefined, total: detail.total ?? undefined } : { current: p.current, total: p.total }),
      }));
      if (m.step === "Error") {
        setError(m.message);
        setPhase("error");
      } else if (m.step === "Done") {
        setPhase("done");
        if (!announced) toast.success(t("container.upgrade.success"));
        announced = true;
      }
    };
    try {
      await runUpgrade(container, backup && !autoRemove, onProgress);
    } catch (failure) {
      if (!shown()) return;
      setError(getErrorMessage(failure) || t("container.upgrade.failedFallback"));
      setPhase("error");
    }
  };

  const cancelPull = () => containerCommands.cancelUpgradeContainer(container.Id).catch((e) => console.error("cancel_upgrade_container error", e));
  const pulling = progress.step === "PullingImage" || progress.step === "";
  const showBar = progress.step === "PullingImage" && !!progress.total;
  const percent = showBar ? Math.min(100, ((progress.current ?? 0) / (progress.total as number)) * 100) : 0;

  return (
    <Dialog open onOpenChange={(open) => !open && close()}>
      <DialogContent className="max-w-xl">
        {phase === "confirm" && (
          <>
            <DialogHeader>
              <DialogTitle>{t("container.upgrade.title")}</DialogTitle>
              <DialogDescription>{t("container.upgrade.description", { name })}</DialogDescription>
            </DialogHeader>
            <div className="flex items-stretch gap-2">
              <ImageBox label={t("container.upgrade.currentImage")} image={image} digest={shortDigest(upgradable?.localDigest || container.ImageID)} />
              <ArrowRight className="size-4 shrink-0 self-center text-muted-foreground" />
              <ImageBox label={t("container.upgrade.newImage")} image={image} digest={shortDigest(upgradable?.remoteDigest)} />
            </div>
            <div className="flex flex-col gap-2">
              {isRunning(container) && <Warning>{t("container.upgrade.warnRunning")}</Warning>}
              {autoRemove && <Warning>{t("container.upgrade.warnAutoRemove")}</Warning>}
              {mounts.some((m) => m.Type === "volume" || m.Type === "bind") && <Warning>{t("container.upgrade.warnVolumes")}</Warning>}
              {mounts.some((m) => m.Type === "volume" && !m.Name) && <Warning>{t("container.upgrade.warnAnonymous")}</Warning>}
            </div>
            <div className="flex items-center gap-2">
              <Checkbox id="upgrade-backup" checked={backup && !autoRemove} disabled={autoRemove} onCheckedChange={(v) => setBackup(v === true)} />
              <Label htmlFor="upgrade-backup">{t("container.upgrade.backup")}</Label>
            </div>
            <DialogFooter>
              <Button type="button" variant="outline" onClick={close}>
                {t("common.cancel")}
              </Button>
              <Button type="button" onClick={start}>
                {t("container.upgrade.upgrade")}
              </Button>
            </DialogFooter>
          </>
        )}
        {phase === "upgrading" && (
          <>
            <DialogHeader>
              <DialogTitle>{t("container.upgrade.upgrading")}</DialogTitle>
              <DialogDescription className="break-all">{progress.message}</DialogDescription>
            </DialogHeader>
            <div className="flex flex-col gap-2">
              {progress.step && <div className="text-sm font-medium">{t(`container.upgrade.step.${progress.step}`)}</div>}
              {showBar ? (
                <div className="h-2 w-full overflow-hidden rounded-full bg-muted" role="progressbar" aria-valuenow={Math.round(percent)} aria-valuemin={0} aria-valuemax={100}>
                  <div className="h-full bg-primary transition-[width]" style={{ width: `${percent}%` }} />
                </div>
              ) : (
                <Loader2 className="size-5 animate-spin text-muted-foreground" aria-label={t("container.upgrade.upgrading")} />
              )}
            </div>
            {pulling && (
              <DialogFooter>
                <Button type="button" variant="outline" onClick={cancelPull}>
                  {t("common.cancel")}
                </Button>
              </DialogFooter>
            )}
          </>
        )}
        {phase === "done" && (
          <>
            <DialogHeader>
              <DialogTitle className="flex items-center gap-2">
                <CheckCircle2 className="size-5 text-green-600" />
                {t("container.upgrade.step.Done")}
              </DialogTitle>
              <DialogDescription>{t("container.upgrade.doneText")}</DialogDescription>
            </DialogHeader>
            <DialogFooter>
              <Button type="button" onClick={close}>
                {t("container.upgrade.close")}
              </Button>
            </DialogFooter>
          </>
        )}
        {phase === "error" && (
          <>
            <DialogHeader>
              <DialogTitle className="flex items-center gap-2">
                <XCircle className="size-5 text-destructive" />
                {t("container.upgrade.step.Error")}
              </DialogTitle>
              <DialogDescription className="break-all">{error}</DialogDescription>
            </DialogHeader>
            <DialogFooter>
              <Button type="button" variant="outline" onClick={close}>
                {t("container.upgrade.close")}
              </Button>
              <Button
                type="button"
                onClick={() => {
                  run.current++;
                  setPhase("confirm");
                }}
              >
                {t("container.upgrade.retry")}
              </Button>
            </DialogFooter>
          </>
        )}
      </DialogContent>
    </Dialog>
  );
}
