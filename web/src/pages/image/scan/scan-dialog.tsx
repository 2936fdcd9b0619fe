// The scan of one image: four stages of progress while the scanner runs, then the
// counts by severity and a filterable, virtualised table of findings, or the failure.
// Every opening starts a new scan under a new generation; messages, call outcomes and
// timers of an earlier generation change nothing.
import { memo, useDeferredValue, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { AlertCircle, Check, ExternalLink, Loader2, Shield, ShieldCheck } from "lucide-react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { openUrl } from "../../../api/opener";
import { getErrorMessage } from "../../../commands/errors";
import { trivyCommands, type ScanEvent, type ScanResult, type SeveritySummary, type Vulnerability } from "../../../commands/trivy";
import { OVERSCAN_ROWS } from "../../../components/virtual-list";
import { Badge } from "../../../components/ui/badge";
import { Button } from "../../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "../../../components/ui/dialog";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../../../components/ui/select";
import { cn } from "../../../lib/utils";
import { useSettingsStore } from "../../../stores/settings-store";
import {
  SCAN_STAGES,
  SEVERITY_FILTERS,
  START_PROGRESS,
  applyProgress,
  groupBySeverity,
  severityTone,
  stageStatus,
  type ScanProgress,
  type SeverityFilter,
} from "./scan-progress";

const MIN_PROGRESS_MS = 900;
const RESULT_DELAY_MS = 320;
const ROW_HEIGHT = 36;

interface ScanView {
  scanning: boolean;
  completed: boolean;
  progress: ScanProgress;
  result: ScanResult | null;
  error: string | null;
}

const RESET: ScanView = { scanning: false, completed: false, progress: START_PROGRESS, result: null, error: null };

type Outcome = { result: ScanResult } | { error: string | undefined };

const capitalised = (stage: string) => stage[0].toUpperCase() + stage.slice(1);

export function ScanDialog({ open, image, onClose }: { open: boolean; image: string; onClose(): void }) {
  const { t } = useTranslation();
  const dbRepository = useSettingsStore.use.trivyDbRepository();
  const [view, setView] = useState<ScanView>(RESET);
  const [filter, setFilter] = useState<SeverityFilter>("ALL");
  const generation = useRef(0);
  const startedAt = useRef(0);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);

  const clearTimers = () => {
    for (const timer of timers.current) clearTimeout(timer);
    timers.current = [];
  };

  const finish = (gen: number, outcome: Outcome) => {
    clearTimers();
    const wait = Math.max(0, MIN_PROGRESS_MS - (Date.now() - startedAt.current));
    timers.current.push(
      setTimeout(() => {
        if (gen !== generation.current) return;
        if ("error" in outcome) {
          setView((v) => ({ ...v, scanning: false, error: outcome.error ? outcome.error : t("trivy.scanFailed") }));
          return;
        }
        setView((v) => ({ ...v, completed: true, progress: { ...v.progress, percentage: 100, task: t("trivy.scanComplete") } }));
        timers.current.push(
          setTimeout(() => {
            if (gen !== generation.current) return;
            setView((v) => ({ ...v, scanning: false, result: outcome.result }));
            toast.success(t("trivy.scanComplete"));
          }, RESULT_DELAY_MS),
        );
      }, wait),
    );
  };

  const onMessage = (gen: number, message: ScanEvent) => {
    if (gen !== generation.current) return;
    const finalizing = (v: ScanView): ScanView => ({
      ...v,
      progress: { stage: "finalize", percentage: Math.max(v.progress.percentage, 94), task: t("trivy.scanningFinalizing") },
    });
    switch (message.type) {
      case "Scanning":
        setView((v) => ({ ...v, progress: { stage: "prepare", percentage: 14, task: t("trivy.scanningPreparing") } }));
        break;
      case "Progress":
        setView((v) => ({ ...v, progress: applyProgress(v.progress, message.message) }));
        break;
      case "Result": {
        const { target, vulnerabilities, summary } = message;
        setView(finalizing);
        finish(gen, { result: { target, vulnerabilities, summary } });
        break;
      }
      case "Error":
        setView(finalizing);
        finish(gen, { error: message.message });
        break;
    }
  };

  useEffect(() => {
    if (!open) return;
    clearTimers();
    const gen = ++generation.current;
    startedAt.current = Date.now();
    setFilter("ALL");
    setView({ ...RESET, scanning: true, progress: { stage: "prepare", percentage: 14, task: t("trivy.scanningPreparing") } });
    trivyCommands
      .scanImage(image, dbRepository, (m) => onMessage(gen, m))
      .catch((error) => {
        if (gen !== generation.current) return;
        setView((v) => ({ ...v, progress: { stage: "finalize", percentage: Math.max(v.progress.percentage, 94), task: t("trivy.scanningFinalizing") } }));
        finish(gen, { error: getErrorMessage(error) });
      });
    // A scan starts with each opening; the repository is read at that moment.
  }, [open, image]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => () => clearTimers(), []);

  const showsProgress = open && (view.scanning || (view.result === null && view.error === null));

  const close = () => {
    clearTimers();
    generation.current++;
    if (showsProgress) void trivyCommands.cancelScan().catch(() => {});
    setView(RESET);
    onClose();
  };

  return (
    <Dialog open={open} onOpenChange={(o) => !o && close()}>
      <DialogContent className="flex h-[85vh] w-[85vw] max-w-none flex-col sm:max-w-none">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <Shield className="size-5" />
            {t("trivy.scanResult")}
          </DialogTitle>
          <DialogDescription className="font-mono">{image}</DialogDescription>
        </DialogHeader>
        {showsProgress ? (
          <ProgressView view={view} image={image} onCancel={close} />
        ) : view.error !== null ? (
          <div className="flex flex-1 flex-col items-center justify-center gap-2 text-center" data-testid="scan-error">
            <AlertCircle className="size-10 text-destructive" />
            <div className="font-semibold">{t("trivy.scanFailed")}</div>
            <div className="max-w-2xl whitespace-pre-wrap break-words text-sm text-muted-foreground">{view.error}</div>
          </div>
        ) : view.result ? (
          <ResultView result={view.result} filter={filter} onFilter={setFilter} />
        ) : null}
      </DialogContent>
    </Dialog>
  );
}

function ProgressView({ view, image, onCancel }: { view: ScanView; image: string; onCancel(): void }) {
  const { t } = useTranslation();
  const { stage, percentage, task } = view.progress;
  return (
    <div className="grid min-h-0 flex-1 gap-4 overflow-y-auto md:grid-cols-[2fr_1fr]" data-testid="scan-progress">
      <div className="flex flex-col gap-3">
        <Badge variant="secondary" className="w-fit">
          <Loader2 className="animate-spin" />
          {t("trivy.scanning")}
        </Badge>
        <div className="flex items-baseline justify-between gap-2">
          <h3 className="text-lg font-semibold">{t("trivy.scanningTitle")}</h3>
          <span className="font-mono text-lg" data-testid="scan-percentage">
            {percentage}%
          </span>
        </div>
        <p className="text-sm text-muted-foreground">{t("trivy.scanningDescription")}</p>
        <div className="space-y-2 rounded-lg border p-3">
          <div className="text-xs font-medium uppercase text-muted-foreground">{t("trivy.scanningCurrentTask")}</div>
          <div className="break-words font-mono text-sm" data-testid="scan-task">
            {task ?? t("trivy.scanningPreparing")}
          </div>
          <div className="text-xs text-muted-foreground">{t("trivy.scanningProgressLabel")}</div>
          <div className="h-2 w-full overflow-hidden rounded bg-muted" role="progressbar" aria-valuenow={percentage} aria-valuemin={0} aria-valuemax={100}>
            <div className="h-full bg-primary transition-all" style={{ width: `${percentage}%` }} />
          </div>
          <div className="text-xs text-muted-foreground">{t("trivy.scanningHint")}</div>
          <div className="truncate font-mono text-xs text-muted-foreground">{image}</div>
        </div>
        <div className="mt-auto flex items-center justify-between gap-4">
          <p className="text-xs text-muted-foreground">{t("trivy.scanningFooter")}</p>
          <Button variant="outline" onClick={onCancel}>
            {t("common.cancel")}
          </Button>
        </div>
      </div>
      <div className="space-y-2">
        <div className="font-medium">{t("trivy.scanningTimeline")}</div>
        <p className="text-xs text-muted-foreground">{t("trivy.scanningTimelineHint")}</p>
        <ol className="space-y-2">
          {SCAN_STAGES.map((s, i) => {
            const status = stageStatus(s, stage, view.completed);
            const key = `trivy.scanningStep${capitalised(s)}`;
            return (
              <li key={s} className={cn("flex gap-3 rounded-lg border p-2", status === "active" && "border-primary")} data-testid={`stage-${s}`} data-status={status}>
                <span className="flex size-6 shrink-0 items-center justify-center rounded-full border text-xs">
                  {status === "complete" ? <Check className="size-4" /> : status === "active" ? <Loader2 className="size-4 animate-spin" /> : i + 1}
                </span>
                <div className="min-w-0">
                  <div className="text-sm font-medium">{t(key)}</div>
                  <div className="text-xs text-muted-foreground">{t(`${key}Hint`)}</div>
                  <div className="text-xs">
                    {status === "complete"
                      ? t("trivy.scanningStageCompleted")
                      : status === "active"
                        ? t("trivy.scanningStageActive")
                        : t("trivy.scanningStagePending")}
                  </div>
                </div>
              </li>
            );
          })}
        </ol>
      </div>
    </div>
  );
}

const TILES: { key: keyof SeveritySummary; tone: string }[] = [
  { key: "critical", tone: "text-red-600" },
  { key: "high", tone: "text-orange-500" },
  { key: "medium", tone: "text-yellow-500" },
  { key: "low", tone: "text-blue-500" },
  { key: "unknown", tone: "text-gray-500" },
];

const FILTER_KEYS: Record<SeverityFilter, string> = {
  ALL: "trivy.all",
  CRITICAL: "trivy.critical",
  HIGH: "trivy.high",
  MEDIUM: "trivy.medium",
  LOW: "trivy.low",
  UNKNOWN: "trivy.unknown",
};

function ResultView({ result, filter, onFilter }: { result: ScanResult; filter: SeverityFilter; onFilter(f: SeverityFilter): void }) {
  const { t } = useTranslation();
  // Grouped once per result: a report may hold 100,000 findings.
  const groups = useMemo(() => groupBySeverity(result.vulnerabilities), [result.vulnerabilities]);
  // The select closes in the frame of the choice; the table and its count follow in a render of
  // their own, so closing the list and drawing a new window of rows never share one frame.
  const shownFilter = useDeferredValue(filter);
  const rows = groups[shownFilter];
  const total = TILES.reduce((sum, tile) => sum + result.summary[tile.key], 0);
  return (
    <div className="flex min-h-0 flex-1 flex-col gap-3" data-testid="scan-result">
      <div className="grid grid-cols-5 gap-2">
        {TILES.map((tile) => (
          <div key={tile.key} className="rounded-lg border p-3 text-center" data-testid={`tile-${tile.key}`}>
            <div className={cn("text-2xl font-bold", tile.tone)}>{result.summary[tile.key]}</div>
            <div className="text-xs text-muted-foreground">{t(`trivy.${tile.key}`)}</div>
          </div>
        ))}
      </div>
      {total === 0 ? (
        <div className="flex flex-1 flex-col items-center justify-center gap-2">
          <ShieldCheck className="size-12 text-green-600" />
          <div>{t("trivy.noVulnerabilities")}</div>
        </div>
      ) : (
        <>
          <div className="flex items-center justify-between gap-2">
            <span className="text-sm" data-testid="scan-count">
              {rows.length} {t("trivy.vulnerabilities")}
            </span>
            <Select value={filter} onValueChange={(v) => onFilter(v as SeverityFilter)}>
              <SelectTrigger className="w-44" aria-label={t("trivy.filterBySeverity")}>
                <SelectValue placeholder={t("trivy.filterBySeverity")} />
              </SelectTrigger>
              <SelectContent>
                {SEVERITY_FILTERS.map((f) => (
                  <SelectItem key={f} value={f}>
                    {t(FILTER_KEYS[f])}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          </div>
          <FindingsTable rows={rows} />
        </>
      )}
    </div>
  );
}

const COLUMNS = "grid grid-cols-[11rem_6.5rem_minmax(0,1fr)_minmax(0,1fr)_minmax(0,1fr)_minmax(0,2fr)] items-center gap-2 px-2";

// Drawn again only for new rows: the render that closes the select leaves it alone.
const FindingsTable = memo(function FindingsTable({ rows }: { rows: Vulnerability[] }) {
  const { t } = useTranslation();
  const scrollRef = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: OVERSCAN_ROWS,
    initialRect: { width: 800, height: 360 },
  });
  return (
    <div className="flex min-h-0 flex-1 flex-col rounded-lg border" role="table" aria-label={t("trivy.vulnerabilities")}>
      <div className={cn(COLUMNS, "h-9 border-b text-xs font-medium text-muted-foreground")} role="row">
        <span role="columnheader">CVE ID</span>
        <span role="columnheader">{t("trivy.severity")}</span>
        <span role="columnheader">{t("trivy.package")}</span>
        <span role="columnheader">{t("trivy.installedVersion")}</span>
        <span role="columnheader">{t("trivy.fixedVersion")}</span>
        <span role="columnheader">{t("trivy.title")}</span>
      </div>
      <div ref={scrollRef} className="min-h-0 flex-1 overflow-y-auto">
        <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
          {virtualizer.getVirtualItems().map((item) => {
            const v = rows[item.index];
            return (
              <div
                key={item.key}
                role="row"
                className={cn(COLUMNS, "absolute inset-x-0 text-sm", item.index % 2 === 1 && "bg-muted/40")}
                style={{ top: item.start, height: ROW_HEIGHT }}
              >
                <span role="cell" className="truncate font-mono text-xs">
                  {v.primary_url ? (
                    <button type="button" className="inline-flex items-center gap-1 text-primary hover:underline" onClick={() => void openUrl(v.primary_url!)}>
                      {v.id}
                      <ExternalLink className="size-3" />
                    </button>
                  ) : (
                    v.id
                  )}
                </span>
                <span role="cell">
                  <span className={cn("rounded px-1.5 py-0.5 text-xs font-semibold", severityTone(v.severity))}>{v.severity}</span>
                </span>
                <Clipped text={v.pkg_name} />
                <Clipped text={v.installed_version} />
                <Clipped text={v.fixed_version ?? "-"} />
                <Clipped text={v.title ?? "-"} />
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
});

function Clipped({ text }: { text: string }) {
  return (
    <span role="cell" className="truncate" title={text}>
      {text}
    </span>
  );
}
