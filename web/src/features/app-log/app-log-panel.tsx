// The sheet on the right edge that shows the core's log records: levels, search,
// counts, details and export.
import { memo, useCallback, useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Copy, Download, Eye, Search } from "lucide-react";
import { toast } from "sonner";
import * as dialog from "../../api/dialog";
import * as fs from "../../api/fs";
import { VirtualList } from "../../components/virtual-list";
import { Badge } from "../../components/ui/badge";
import { Button } from "../../components/ui/button";
import { Input } from "../../components/ui/inputs";
import { Dialog, DialogContent, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { Sheet, SheetContent, SheetDescription, SheetTitle } from "../../components/ui/sheet";
import { Tooltip, TooltipContent, TooltipTrigger } from "../../components/ui/tooltip";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../../components/ui/select";
import type { LogLevel } from "../../commands/log-level";
import { copyText } from "../../lib/clipboard";
import { formatClock, formatTimestamp } from "../../lib/format";
import { cn } from "../../lib/utils";
import { useAppStore, type AppLogEntry } from "../../stores/app";
import { useSettingsStore } from "../../stores/settings-store";
import { LevelBadge } from "./level-badge";
import { ALL_LEVELS, LEVELS, copyLine, countLogs, exportFileName, exportText, filterLogs, withoutPrefix } from "./log-format";

const ROW_HEIGHT = 28;
const SEARCH_DELAY_MS = 300;

const Row = memo(function Row({ entry, onDetail }: { entry: AppLogEntry; onDetail(entry: AppLogEntry): void }) {
  return (
    <div className="flex h-7 items-center gap-2 px-3 text-xs hover:bg-muted/50" data-log-row>
      <span className="shrink-0 font-mono text-muted-foreground tabular-nums">{formatClock(entry.timestamp)}</span>
      <LevelBadge level={entry.level} />
      <span className="min-w-0 flex-1 truncate font-mono">{withoutPrefix(entry.message)}</span>
      <button
        type="button"
        aria-label="Detail"
        onClick={() => onDetail(entry)}
        className="flex size-6 shrink-0 items-center justify-center rounded text-muted-foreground hover:bg-accent hover:text-foreground"
      >
        <Eye className="size-3.5" />
      </button>
    </div>
  );
});

function LogList({ entries, onDetail, empty }: { entries: AppLogEntry[]; onDetail(entry: AppLogEntry): void; empty: string }) {
  if (!entries.length) {
    return <div className="flex flex-1 items-center justify-center text-sm text-muted-foreground">{empty}</div>;
  }
  return <VirtualList items={entries} rowHeight={ROW_HEIGHT} getKey={(e) => e.id} renderRow={(e) => <Row entry={e} onDetail={onDetail} />} />;
}

function DetailDialog({ entry, open, onOpenChange }: { entry: AppLogEntry | null; open: boolean; onOpenChange(open: boolean): void }) {
  const { t } = useTranslation();
  if (!entry) return null;
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-h-[85vh] max-w-3xl">
        <DialogHeader>
          <DialogTitle>{t("appLog.detail")}</DialogTitle>
        </DialogHeader>
        <div className="flex items-center gap-2 text-xs text-muted-foreground">
          <span className="font-mono">{formatTimestamp(entry.timestamp, true)}</span>
          <LevelBadge level={entry.level} />
        </div>
        <pre className="max-h-[60vh] overflow-auto whitespace-pre-wrap break-all rounded-md border bg-muted/40 p-3 font-mono text-xs select-text">
          {entry.message}
        </pre>
        <div className="flex justify-end">
          <Button
            variant="outline"
            size="sm"
            onClick={() => copyText(copyLine(entry)).then(() => toast.success(t("container.copiedToClipboard")), () => {})}
          >
            <Copy /> {t("appLog.copy")}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

export default function AppLogPanel() {
  const { t } = useTranslation();
  const open = useAppStore.use.appLogShow();
  const setOpen = useAppStore.use.setAppLogShow();
  const logs = useAppStore.use.appLogs();
  const logLevel = useSettingsStore.use.logLevel();
  const setLogLevel = useSettingsStore.use.setLogLevel();

  const [typed, setTyped] = useState("");
  const [search, setSearch] = useState("");
  const [levels, setLevels] = useState<ReadonlySet<number>>(ALL_LEVELS);
  const [detail, setDetail] = useState<AppLogEntry | null>(null);
  const [detailOpen, setDetailOpen] = useState(false);
  const [selectOpen, setSelectOpen] = useState(false);

  useEffect(() => {
    const timer = setTimeout(() => setSearch(typed), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [typed]);

  const counts = useMemo(() => countLogs(logs), [logs]);
  const shown = useMemo(() => filterLogs(logs, levels, search), [logs, levels, search]);
  const allShown = LEVELS.every((l) => levels.has(l.level));

  const toggle = (level: number) =>
    setLevels((current) => {
      const next = new Set(current);
      if (next.has(level)) next.delete(level);
      else next.add(level);
      return next;
    });

  async function exportShown() {
    const text = exportText(shown);
    try {
      const path = await dialog.save({ defaultPath: exportFileName(new Date()), filters: [{ name: "Log Files", extensions: ["log", "txt"] }] });
      if (!path) return;
      const id = toast.loading(t("appLog.exporting"));
      try {
        await fs.writeTextFile(path, text);
        toast.success(t("appLog.exportSuccess"), { id });
      } catch {
        toast.error(t("appLog.exportFailed"), { id });
      }
    } catch {
      toast.error(t("appLog.exportFailed"));
    }
  }

  const onDetail = useCallback((entry: AppLogEntry) => {
    setDetail(entry);
    setDetailOpen(true);
  }, []);

  return (
    <>
      <Sheet open={open} onOpenChange={setOpen}>
        <SheetContent side="right" className="w-[880px] max-w-[100vw] gap-0 p-0 sm:max-w-[880px]" onOpenAutoFocus={(e) => e.preventDefault()}>
          <SheetTitle className="sr-only">{t("nav.appLog")}</SheetTitle>
          <SheetDescription className="sr-only">{t("nav.appLogDesc")}</SheetDescription>
          <div className="border-b px-5 pb-3 pt-5">
            <h2 className="text-base font-semibold">{t("nav.appLog")}</h2>
            <div className="mt-3 flex items-center gap-2">
              <Tooltip open={selectOpen ? false : undefined}>
                <TooltipTrigger asChild>
                  <div>
                    <Select value={logLevel} onValueChange={(v) => setLogLevel(v as LogLevel)} onOpenChange={setSelectOpen}>
                      <SelectTrigger className="h-8 w-[100px] text-xs" aria-label={t("appLog.logLevel")}>
                        <SelectValue />
                      </SelectTrigger>
                      <SelectContent>
                        {LEVELS.map((l) => (
                          <SelectItem key={l.value} value={l.value}>
                            {l.label}
                          </SelectItem>
                        ))}
                      </SelectContent>
                    </Select>
                  </div>
                </TooltipTrigger>
                <TooltipContent>{t("appLog.logLevelTip")}</TooltipContent>
              </Tooltip>
              <Tooltip>
                <TooltipTrigger asChild>
                  <Button variant="outline" size="icon" className="size-8" disabled={!shown.length} onClick={() => void exportShown()} aria-label={t("appLog.export")}>
                    <Download />
                  </Button>
                </TooltipTrigger>
                <TooltipContent>{t("appLog.export")}</TooltipContent>
              </Tooltip>
              <div className="relative flex-1">
                <Search className="pointer-events-none absolute left-2.5 top-1/2 size-3.5 -translate-y-1/2 text-muted-foreground" />
                <Input value={typed} onChange={(e) => setTyped(e.target.value)} placeholder={t("appLog.search")} className="h-8 pl-8 text-xs" />
              </div>
            </div>
            <div className="mt-3 flex flex-wrap gap-1.5">
              <Button size="sm" className="h-7 px-2.5 text-xs" variant={allShown ? "default" : "outline"} onClick={() => setLevels(allShown ? new Set() : ALL_LEVELS)}>
                All
              </Button>
              {LEVELS.map((l) => (
                <Button key={l.level} size="sm" className="h-7 px-2.5 text-xs" variant={levels.has(l.level) ? "default" : "outline"} onClick={() => toggle(l.level)}>
                  {l.label}
                </Button>
              ))}
            </div>
          </div>
          <LogList entries={shown} onDetail={onDetail} empty={t("appLog.noLogs")} />
          <div className="flex flex-wrap items-center gap-1.5 border-t px-5 py-2.5">
            <Badge variant="outline">{t("appLog.stats.total", { count: counts.total })}</Badge>
            {LEVELS.map((l) => (
              <Tooltip key={l.level}>
                <TooltipTrigger asChild>
                  <Badge
                    variant={l.level === 5 ? "destructive" : "outline"}
                    className={cn("font-mono", l.level === 4 && "border-yellow-500 text-yellow-600 dark:text-yellow-400")}
                  >
                    {l.short}: {counts.byLevel[l.level]}
                  </Badge>
                </TooltipTrigger>
                <TooltipContent>{l.label}</TooltipContent>
              </Tooltip>
            ))}
          </div>
        </SheetContent>
      </Sheet>
      <DetailDialog entry={detail} open={detailOpen} onOpenChange={setDetailOpen} />
    </>
  );
}
