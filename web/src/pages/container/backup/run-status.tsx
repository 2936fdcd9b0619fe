import { useTranslation } from "react-i18next";
import { Button } from "../../../components/ui/button";
import { DialogFooter } from "../../../components/ui/dialog";

// The stage text and bar both dialogs show while a run is in progress.
export function StageBar({ stage, percent }: { stage: string; percent: number }) {
  return (
    <div className="flex flex-col gap-2">
      <div className="text-sm text-muted-foreground">{stage}</div>
      <div className="h-2 w-full overflow-hidden rounded-full bg-muted" role="progressbar" aria-valuenow={percent} aria-valuemin={0} aria-valuemax={100}>
        <div className="h-full bg-primary transition-[width]" style={{ width: `${percent}%` }} />
      </div>
    </div>
  );
}

// What both dialogs show when a run failed: its message and the one way out.
export function RunFailed({ error, onClose }: { error: string; onClose: () => void }) {
  const { t } = useTranslation();
  return (
    <>
      <p className="break-all text-sm text-destructive">{error}</p>
      <DialogFooter>
        <Button type="button" onClick={onClose}>
          {t("common.close")}
        </Button>
      </DialogFooter>
    </>
  );
}
