// The small card in the lower right corner once an update has been downloaded.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { RefreshCw, X } from "lucide-react";
import { openUrl } from "../../api/opener";
import { Button } from "../../components/ui/button";
import { releaseNotesUrl } from "../../lib/release-notes";
import { cn } from "../../lib/utils";
import { useAppStore } from "../../stores/app";
import { useUpdater } from "./use-updater";

const SLIDE_MS = 300;

export function UpdateNotice() {
  const show = useAppStore.use.isShowUpdateNotification();
  return show ? <Notice /> : null;
}

function Notice() {
  const { t, i18n } = useTranslation();
  const version = useAppStore((s) => s.updaterState?.version);
  const { restartApp, closeUpdaterDialog } = useUpdater();
  const [shown, setShown] = useState(false);

  // Rendered out of place first, then moved in, so the transition runs.
  useEffect(() => {
    const frame = requestAnimationFrame(() => setShown(true));
    return () => cancelAnimationFrame(frame);
  }, []);
  const close = () => {
    setShown(false);
    setTimeout(closeUpdaterDialog, SLIDE_MS);
  };

  return (
    <div
      role="status"
      className={cn(
        "fixed bottom-4 right-4 z-50 flex w-full max-w-[400px] items-start gap-3 rounded-xl border bg-card p-4 shadow-lg transition-[transform,opacity] duration-300",
        shown ? "translate-y-0 opacity-100" : "translate-y-8 opacity-0",
      )}
    >
      <div className="flex size-9 shrink-0 items-center justify-center rounded-full bg-primary/10 text-primary">
        <RefreshCw className="size-4" />
      </div>
      <div className="min-w-0 flex-1 space-y-1">
        <p className="text-sm font-medium">{t("updater.newVersion", { version })}</p>
        <p className="text-sm text-muted-foreground">{t("updater.updateReady")}</p>
        <div className="flex justify-end gap-2 pt-2">
          <Button size="sm" variant="outline" onClick={() => void openUrl(releaseNotesUrl(i18n.language)).catch((e) => console.error(e))}>
            {t("updater.viewChangelog")}
          </Button>
          <Button size="sm" onClick={() => void restartApp()}>
            {t("updater.restartNow")}
          </Button>
        </div>
      </div>
      <button type="button" aria-label="Close notification" className="rounded p-1 text-muted-foreground hover:text-foreground" onClick={close}>
        <X className="size-4" />
      </button>
    </div>
  );
}
