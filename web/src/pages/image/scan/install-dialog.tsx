// Asked for when a scan is requested and the scanner is missing: installs it with a
// progress bar that never goes back and redraws at most every 120 ms within a stage.
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Loader2, Shield } from "lucide-react";
import { getErrorMessage } from "../../../commands/errors";
import { trivyCommands, type TrivyDownloadProgress } from "../../../commands/trivy";
import { Button } from "../../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../components/ui/dialog";
import { installPercentage } from "./scan-progress";

const MIB = 1_048_576;
const REDRAW_MS = 120;

const STAGE_KEYS: Record<string, string> = {
  checksums: "trivy.checksums",
  downloading: "trivy.downloading",
  verifying: "trivy.verifying",
  extracting: "trivy.extracting",
  complete: "trivy.complete",
};

export function InstallTrivyDialog({ open, onClose, onInstalled }: { open: boolean; onClose(): void; onInstalled(): void }) {
  const { t } = useTranslation();
  const [installing, setInstalling] = useState(false);
  const [shown, setShown] = useState<{ progress: TrivyDownloadProgress; percentage: number } | null>(null);
  const throttle = useRef({ best: 0, stage: "", at: 0 });

  const onProgress = (progress: TrivyDownloadProgress) => {
    const state = throttle.current;
    state.best = Math.max(state.best, installPercentage(progress));
    const now = performance.now();
    if (progress.stage === state.stage && state.best !== 100 && now - state.at < REDRAW_MS) return;
    state.stage = progress.stage;
    state.at = now;
    setShown({ progress, percentage: state.best });
  };

  const install = async () => {
    setInstalling(true);
    throttle.current = { best: 0, stage: "", at: 0 };
    setShown(null);
    try {
      await trivyCommands.installTrivy(onProgress);
      toast.success(t("trivy.trivyInstalled"));
      onInstalled();
    } catch (error) {
      toast.error(`${t("toast.failed")}: ${getErrorMessage(error)}`);
    } finally {
      setInstalling(false);
    }
  };

  const stage = shown?.progress.stage;
  const label = stage ? (STAGE_KEYS[stage] ? t(STAGE_KEYS[stage]) : stage) : null;
  const total = shown?.progress.total_bytes;
  return (
    <Dialog open={open} onOpenChange={(o) => !o && !installing && onClose()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <Shield className="size-5" />
            {t("trivy.installTrivy")}
          </DialogTitle>
          <DialogDescription>{t("trivy.trivyRequired")}</DialogDescription>
        </DialogHeader>
        {shown && (
          <div className="space-y-1" data-testid="install-progress">
            <div className="flex justify-between text-sm">
              <span>{label}</span>
              {stage === "downloading" && total ? (
                <span className="font-mono text-muted-foreground">
                  {Math.round(shown.progress.bytes_downloaded / MIB)}MB / {Math.round(total / MIB)}MB
                </span>
              ) : null}
            </div>
            <div className="h-2 w-full overflow-hidden rounded bg-muted" role="progressbar" aria-valuenow={shown.percentage} aria-valuemin={0} aria-valuemax={100}>
              <div className="h-full bg-primary transition-all" style={{ width: `${shown.percentage}%` }} />
            </div>
          </div>
        )}
        <DialogFooter>
          <Button variant="outline" disabled={installing} onClick={onClose}>
            {t("common.cancel")}
          </Button>
          <Button disabled={installing} onClick={() => void install()}>
            {installing && <Loader2 className="animate-spin" />}
            {installing ? t("trivy.trivyDownloading") : t("trivy.installTrivy")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
