// A log viewer over a log source: a live stream that follows (and pauses), time ranges and
// line counts, paging back, a filter with highlights, copying and export. It knows nothing
// of containers: the container logs page and the pod logs page give it their sources.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { CaseSensitive, ChevronDown, Pause, Play, Regex } from "lucide-react";
import { save as saveDialog } from "../../api/dialog";
import type { ExportOption, LogEntry, LogsOption } from "../../commands/logs";
import { getErrorMessage } from "../../commands/errors";
import { copyText } from "../../lib/clipboard";
import { cn } from "../../lib/utils";
import { Badge } from "../ui/badge";
import { Button } from "../ui/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuLabel, DropdownMenuSeparator, DropdownMenuTrigger } from "../ui/menus";
import { WithTooltip } from "../ui/tooltip";
import { useRowVirtualizer } from "../virtual-list";
import { itemOf, LogBuffer, systemItem, type LogItem } from "./log-buffer";
import { compileFilter, highlightParts, tailOf, type LogFilter } from "./log-filter";
import { LineView } from "./line-view";

export interface LogSource {
  /** One stream at a time runs per key. */
  key: string;
  capabilities: { timeUntil: boolean; stderrBadge: boolean; loadMore: boolean };
  exportFileStem: string;
  /** Starts a stream whose batches go to `onEntries`; resolves with its stop function. `onEnd` hears why a stream the source broke off ended. */
  start(option: LogsOption, onEntries: (entries: LogEntry[]) => void, onEnd?: (reason: string) => void): Promise<() => Promise<void>>;
  loadMore(olderThan: string, option: LogsOption): Promise<LogEntry[]>;
  export(savePath: string, option: ExportOption): Promise<void>;
}

type Loading = { state: "idle" } | { state: "connecting" } | { state: "streaming" } | { state: "loading"; count: number } | { state: "error"; message: string } | { state: "paused" };

const INITIAL: LogsOption = { tail: "200", follow: true, timestamps: true };
const PRESETS = { "5m": 5 * 60_000, "15m": 15 * 60_000, "1h": 60 * 60_000, "24h": 24 * 60 * 60_000 } as const;
const ROW_HEIGHT = 20;
// Within this of the top (the newest line) the list follows new lines; scrolled further than
// AWAY_PX it stays where the reader left it.
const FOLLOW_PX = 50;
const AWAY_PX = 100;
const REDRAW_MS = 100;

const pad = (n: number) => String(n).padStart(2, "0");
function localTime(item: LogItem): string {
  const d = new Date(item.timestampMs);
  if (item.kind === "log" && Number.isNaN(Date.parse(item.timestamp))) return item.timestamp;
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
}
function stamp(d: Date): string {
  return `${d.getFullYear()}${pad(d.getMonth() + 1)}${pad(d.getDate())}_${pad(d.getHours())}${pad(d.getMinutes())}${pad(d.getSeconds())}`;
}

/** `extra`: the page's own controls in the toolbar (the pod page's container and Previous). */
export function LogViewer({ source, header, extra }: { source: LogSource; header?: string; extra?: ReactNode }) {
  const { t } = useTranslation();
  // Made once: a buffer made per render and dropped would cost its columns each time.
  const [buffer] = useState(() => new LogBuffer());
  const [view] = useState(() => new LineView(buffer));
  // Raised to draw again: the lines themselves live in the buffer, not in the state.
  const [version, setVersion] = useState(0);
  const [option, setOption] = useState<LogsOption>(INITIAL);
  const [typed, setTyped] = useState<LogFilter>({ keyword: "", caseSensitive: false, useRegex: false });
  const [filter, setFilter] = useState<LogFilter>(typed);
  const [loading, setLoading] = useState<Loading>({ state: "idle" });
  const [paused, setPaused] = useState(false);
  const [preset, setPreset] = useState<string | null>(null);
  const [loadingMore, setLoadingMore] = useState(false);
  const [exporting, setExporting] = useState(false);
  const [tailText, setTailText] = useState("200");
  const streamNumber = useRef(0);
  const stopRef = useRef<(() => Promise<void>) | null>(null);
  // Whether the list follows new lines, and the lines that came since it stopped.
  const autoScroll = useRef(true);
  const [newCount, setNewCount] = useState(0);
  const idleTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const filterField = useRef<HTMLInputElement>(null);

  const redraw = () => setVersion((v) => v + 1);

  // A fast stream brings hundreds of batches a second, and each drawing of the list costs the
  // whole buffer: lines that come within REDRAW_MS of the last drawing wait and go in with the
  // next one, so the page's work per batch is the buffer's alone. A line after a quiet spell is
  // drawn at once.
  const drawSoon = useRef<ReturnType<typeof setTimeout> | null>(null);
  const lastDraw = useRef(0);
  const redrawSoon = useCallback(() => {
    if (drawSoon.current !== null) return;
    drawSoon.current = setTimeout(() => {
      drawSoon.current = null;
      lastDraw.current = performance.now();
      redraw();
    }, Math.max(0, lastDraw.current + REDRAW_MS - performance.now()));
  }, []);
  useEffect(() => () => {
    if (drawSoon.current !== null) clearTimeout(drawSoon.current);
  }, []);

  const append = useCallback((entries: LogEntry[]) => {
    buffer.pushEntries(entries);
    redrawSoon();
  }, [buffer, redrawSoon]);

  // The stop under way: a new stream (also of another container) starts only once it is done.
  const stopping = useRef<Promise<void>>(Promise.resolve());
  const stopCurrent = () => {
    const stop = stopRef.current;
    stopRef.current = null;
    if (stop) stopping.current = stop();
    return stopping.current;
  };

  const startStream = useCallback(
    async (next: LogsOption, reset: boolean) => {
      const mine = ++streamNumber.current;
      if (idleTimer.current) clearTimeout(idleTimer.current);
      await stopCurrent();
      if (mine !== streamNumber.current) return;
      if (reset) {
        buffer.clear();
        autoScroll.current = true;
        setNewCount(0);
        redraw();
      }
      setPaused(false);
      setOption(next);
      setLoading({ state: "connecting" });
      let count = 0;
      let streaming = false;
      const idleSoon = () => {
        if (idleTimer.current) clearTimeout(idleTimer.current);
        idleTimer.current = setTimeout(() => mine === streamNumber.current && setLoading({ state: "idle" }), 600);
      };
      try {
        const stop = await source.start(next, (entries) => {
          if (mine !== streamNumber.current || entries.length === 0) return;
          if (next.follow) {
            // Said once per run, not per batch: a state update per batch costs the page a render's bookkeeping each.
            if (!streaming) setLoading({ state: "streaming" });
            streaming = true;
          } else {
            count += entries.length;
            setLoading({ state: "loading", count });
          }
          append(entries);
          if (!next.follow) idleSoon();
        }, (reason) => {
          if (mine !== streamNumber.current) return;
          setLoading({ state: "error", message: reason });
          buffer.push([systemItem(reason)]);
          redraw();
        });
        if (mine !== streamNumber.current) return void stop();
        stopRef.current = stop;
        if (!next.follow) idleSoon();
      } catch (error) {
        if (mine !== streamNumber.current) return;
        const message = getErrorMessage(error);
        setLoading({ state: "error", message });
        buffer.push([systemItem(message)]);
        redraw();
      }
    },
    [source, append, buffer],
  );

  useEffect(() => {
    void startStream(option, true);
    return () => {
      streamNumber.current += 1;
      void stopCurrent();
    };
  }, [source.key]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    const timer = setTimeout(() => setFilter(typed), 300);
    return () => clearTimeout(timer);
  }, [typed]);

  const compiled = useMemo(() => compileFilter(filter), [filter]);
  // Up to date with the buffer at every drawing: only the lines come since the last are tested.
  view.sync(compiled);
  const shownCount = view.length;
  const held = buffer.size;
  const filterActive = compiled.kind === "regex" || compiled.kind === "keyword";
  const following = !!option.follow && !paused;

  const toggleFollow = () => {
    if (paused) {
      buffer.push([systemItem(t("logs.skippedWhilePaused"))]);
      redraw();
      const { until: _until, ...rest } = option;
      void startStream({ ...rest, follow: true, since: new Date().toISOString() }, false);
    } else if (option.follow) {
      streamNumber.current += 1;
      void stopCurrent();
      setPaused(true);
      setLoading({ state: "paused" });
    } else {
      const { until: _until, ...rest } = option;
      setPreset(null);
      void startStream({ ...rest, follow: true, since: new Date().toISOString() }, true);
    }
  };

  const choosePreset = (name: keyof typeof PRESETS) => {
    setPreset(name);
    const { until: _until, ...rest } = option;
    void startStream({ ...rest, follow: false, since: new Date(Date.now() - PRESETS[name]).toISOString() }, true);
  };
  const clearRange = () => {
    setPreset(null);
    const { since: _since, until: _until, ...rest } = option;
    void startStream(rest, true);
  };
  const setTail = (tail: string) => {
    setTailText(tail);
    void startStream({ ...option, tail }, true);
  };
  const applyTail = () => {
    const [tail, notice] = tailOf(tailText);
    if (notice === "invalid") toast.error(t("logs.invalidTail"));
    if (notice === "max") toast.warning(t("logs.maxTail"));
    setTail(tail);
  };

  const loadMore = async () => {
    // Found when asked for: a scan of the buffer, too dear for every batch of a stream.
    const olderThan = buffer.oldest();
    if (olderThan === null) return;
    setLoadingMore(true);
    try {
      const entries = await source.loadMore(olderThan, { ...option, follow: false, tail: "200" });
      const now = Date.now();
      buffer.prepend(entries.map((e) => itemOf(e, now)));
      redraw();
    } catch (error) {
      toast.error(t("logs.failedToLoadMore"));
      buffer.push([systemItem(getErrorMessage(error))]);
      redraw();
    } finally {
      setLoadingMore(false);
    }
  };

  const copyAll = async () => {
    view.sync(compiled);
    const lines = view.seqs();
    if (lines.length === 0) return void toast.error(t("logs.noLogsToExport"));
    if (lines.length > 5000 && !window.confirm(t("logs.copyManyLines"))) return;
    try {
      await copyText(lines.map((seq) => `${buffer.message(seq)}\n`).join(""));
      toast.success(t("logs.copied"));
    } catch {
      toast.error(t("logs.copyFailed"));
    }
  };

  const exportAs = async (format: "txt" | "json") => {
    if (compiled.kind === "invalid") return void toast.error(t("logs.invalidRegexExport"));
    if (buffer.size === 0) return void toast.error(t("logs.noLogsToExport"));
    const path = await saveDialog({
      defaultPath: `${source.exportFileStem}_${stamp(new Date())}.${format}`,
      filters: [{ name: format === "txt" ? t("logs.textFiles") : t("logs.jsonFiles"), extensions: [format] }],
    });
    if (!path) return;
    setExporting(true);
    const id = toast.loading(t("logs.exporting"));
    try {
      await source.export(path, {
        format,
        tail: option.tail,
        since: option.since,
        until: option.until,
        include_ansi: false,
        ...(filter.keyword ? { filter: { keyword: filter.keyword, case_sensitive: filter.caseSensitive, use_regex: filter.useRegex } } : {}),
      });
      toast.success(t("logs.exported"), { id });
    } catch (error) {
      toast.error(t("logs.exportFailed", { error: getErrorMessage(error) }), { id });
    } finally {
      setExporting(false);
    }
  };

  const onKey = (e: KeyboardEvent) => {
    const target = e.target as HTMLElement | null;
    if (target && (target.tagName === "INPUT" || target.tagName === "TEXTAREA" || target.isContentEditable)) return;
    if (e.key === "p" || e.key === "P") toggleFollow();
    else if ((e.key === "g" || e.key === "G") && !e.shiftKey && !e.ctrlKey && !e.metaKey && !e.altKey) scrollToNewest();
    else if (e.key === "G" && e.shiftKey) scrollToOldest();
    else if (e.key === "/" || ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "f")) {
      e.preventDefault();
      filterField.current?.focus();
    } else if (e.key === "Escape") setTyped((f) => ({ ...f, keyword: "" }));
    else if (e.altKey && e.code === "KeyC") setTyped((f) => ({ ...f, caseSensitive: !f.caseSensitive }));
    else if (e.altKey && e.code === "KeyR") setTyped((f) => ({ ...f, useRegex: !f.useRegex }));
  };
  const keyRef = useRef(onKey);
  keyRef.current = onKey;
  useEffect(() => {
    const handler = (e: KeyboardEvent) => keyRef.current(e);
    window.addEventListener("keydown", handler);
    return () => window.removeEventListener("keydown", handler);
  }, []);

  const rangeLabel = preset ? t("logs.lastPreset", { preset }) : t("logs.timeRange");
  const canLoadMore = source.capabilities.loadMore && !option.follow && !paused && held > 0;
  const busy = loading.state === "connecting" || loading.state === "loading" || loadingMore;
  const statusText =
    loading.state === "connecting" ? t("logs.connecting") : loading.state === "loading" ? t("logs.loadingCount", { count: loading.count }) : loading.state === "error" ? loading.message : null;

  // Rows are keyed by their place, newest first: a new line moves every line down one place, and a
  // row keyed by its line would be made again for each place it passes; a row per place keeps its
  // elements and only takes another line's text.
  const scrollRef = useRef<HTMLDivElement>(null);
  const virtualizer = useRowVirtualizer(scrollRef, shownCount, ROW_HEIGHT, (index) => index, null);

  // New lines go in at the top: while the reader is away from it, the rows in view are kept in
  // view (the scroll moves down by the rows put above them) and counted for the button.
  const newestDrawn = useRef<{ epoch: number; seq: number } | null>(null);
  useLayoutEffect(() => {
    const newest = shownCount > 0 ? view.seqAt(0) : -1;
    const before = newestDrawn.current;
    newestDrawn.current = { epoch: buffer.epoch, seq: newest };
    if (!before || before.epoch !== buffer.epoch || autoScroll.current) return;
    const added = view.newerThan(before.seq);
    if (added === 0) return;
    const box = scrollRef.current;
    if (box) box.scrollTop += added * ROW_HEIGHT;
    setNewCount((n) => n + added);
  }, [version, shownCount, view, buffer]);
  const onListScroll = (box: HTMLDivElement) => {
    if (box.scrollTop <= FOLLOW_PX) {
      autoScroll.current = true;
      setNewCount(0);
    } else if (box.scrollTop > AWAY_PX) autoScroll.current = false;
  };
  const scrollToNewest = () => {
    const box = scrollRef.current;
    if (box) box.scrollTop = 0;
    autoScroll.current = true;
    setNewCount(0);
  };
  // Text selected in the list goes to the clipboard as the mouse lets go of it.
  const copySelection = () => {
    const text = window.getSelection()?.toString() ?? "";
    if (text) copyText(text).catch(() => toast.error(t("logs.copyFailed")));
  };
  const scrollToOldest = () => {
    const box = scrollRef.current;
    if (!box) return;
    autoScroll.current = false;
    box.scrollTop = box.scrollHeight;
  };

  const renderRow = (item: LogItem) => (
    <div className="flex h-full items-center gap-3 whitespace-pre px-2 font-mono text-xs" data-kind={item.kind}>
      <span className="sticky left-0 shrink-0 bg-background text-muted-foreground">{localTime(item)}</span>
      {item.kind === "system" ? (
        <span className="rounded border border-dashed px-1 text-muted-foreground">{item.message}</span>
      ) : (
        <span className={cn(source.capabilities.stderrBadge && item.stream === "stderr" && "text-red-500")}>
          {highlightParts(compiled, item.message).map((p, i) =>
            p.hit ? (
              <mark key={i} className="rounded-sm bg-yellow-300/70 text-foreground">
                {p.text}
              </mark>
            ) : (
              <span key={i}>{p.text}</span>
            ),
          )}
        </span>
      )}
    </div>
  );

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="log-viewer">
      {header && <div className="px-2 pb-2 font-mono text-sm font-semibold">{header}</div>}
      <div className="flex items-center gap-2 border-b px-2 pb-2">
        <Button size="sm" variant="outline" onClick={toggleFollow}>
          {following ? <Pause className="size-4" /> : <Play className="size-4" />}
          {following ? t("logs.pause") : t("logs.follow")}
        </Button>
        <WithTooltip label={compiled.kind === "invalid" ? t("logs.invalidRegex", { error: compiled.error }) : t("logs.filterLogs")}>
          <input
            ref={filterField}
            aria-label={t("logs.filterLogs")}
            aria-invalid={compiled.kind === "invalid"}
            className={cn("h-8 w-64 rounded-md border bg-background px-2 text-sm", compiled.kind === "invalid" && "border-destructive")}
            placeholder={t("logs.filterLogs")}
            value={typed.keyword}
            onChange={(e) => setTyped({ ...typed, keyword: e.target.value })}
            onKeyDown={(e: ReactKeyboardEvent<HTMLInputElement>) => {
              if (e.key === "Escape") {
                setTyped({ ...typed, keyword: "" });
                e.currentTarget.blur();
              }
            }}
          />
        </WithTooltip>
        <WithTooltip label={typed.caseSensitive ? t("logs.caseSensitive") : t("logs.caseInsensitive")}>
          <Button size="icon" variant={typed.caseSensitive ? "secondary" : "ghost"} aria-pressed={typed.caseSensitive} aria-label="Aa" onClick={() => setTyped({ ...typed, caseSensitive: !typed.caseSensitive })}>
            <CaseSensitive className="size-4" />
          </Button>
        </WithTooltip>
        <WithTooltip label={typed.useRegex ? t("logs.regexOn") : t("logs.regexOff")}>
          <Button size="icon" variant={typed.useRegex ? "secondary" : "ghost"} aria-pressed={typed.useRegex} aria-label={t("logs.regexOff")} onClick={() => setTyped({ ...typed, useRegex: !typed.useRegex })}>
            <Regex className="size-4" />
          </Button>
        </WithTooltip>
        {extra}
        {canLoadMore && (
          <Button size="sm" variant="outline" disabled={busy} onClick={() => void loadMore()}>
            {t("logs.loadMore")}
          </Button>
        )}
        <DropdownMenu>
          <DropdownMenuTrigger asChild>
            <Button size="sm" variant="outline" className="ml-auto">
              {rangeLabel} <ChevronDown className="size-4" />
            </Button>
          </DropdownMenuTrigger>
          <DropdownMenuContent align="end">
            <DropdownMenuLabel>{t("logs.timeRange")}</DropdownMenuLabel>
            {(Object.keys(PRESETS) as (keyof typeof PRESETS)[]).map((p) => (
              <DropdownMenuItem key={p} onSelect={() => choosePreset(p)}>
                {p}
              </DropdownMenuItem>
            ))}
            <DropdownMenuItem onSelect={clearRange}>{t("logs.clear")}</DropdownMenuItem>
            <DropdownMenuSeparator />
            <DropdownMenuLabel>{t("logs.lines")}</DropdownMenuLabel>
            {["100", "500", "1000", "5000", "10000"].map((n) => (
              <DropdownMenuItem key={n} onSelect={() => setTail(n)}>
                {n}
              </DropdownMenuItem>
            ))}
            <div className="flex gap-1 px-2 py-1">
              <input
                aria-label={t("logs.lines")}
                type="number"
                min={1}
                className="h-7 w-24 rounded border bg-background px-1 text-sm"
                value={tailText}
                onChange={(e) => setTailText(e.target.value)}
                onKeyDown={(e) => e.stopPropagation()}
              />
              <Button size="sm" variant="outline" onClick={applyTail}>
                {t("logs.apply")}
              </Button>
            </div>
            <DropdownMenuSeparator />
            <DropdownMenuItem onSelect={() => void copyAll()}>{t("logs.copyAll")}</DropdownMenuItem>
            <DropdownMenuItem onSelect={() => void exportAs("txt")}>{t("logs.exportTxt")}</DropdownMenuItem>
            <DropdownMenuItem onSelect={() => void exportAs("json")}>{t("logs.exportJson")}</DropdownMenuItem>
          </DropdownMenuContent>
        </DropdownMenu>
      </div>
      <div className="relative flex min-h-0 flex-1 flex-col">
        <div ref={scrollRef} className="min-h-0 flex-1 overflow-y-auto overflow-x-auto" data-testid="log-lines" onScroll={(e) => onListScroll(e.currentTarget)} onMouseUp={copySelection}>
          <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
            {virtualizer.getVirtualItems().map((row) => (
              <div key={row.key} className="absolute inset-x-0" style={{ top: row.start, height: ROW_HEIGHT }}>
                {renderRow(buffer.item(view.seqAt(row.index)))}
              </div>
            ))}
          </div>
        </div>
        {newCount > 0 && (
          <Button size="sm" className="absolute left-1/2 top-2 -translate-x-1/2 shadow" onClick={scrollToNewest}>
            {t("logs.newLogs", { count: newCount > 99 ? "99+" : newCount })}
          </Button>
        )}
      </div>
      <div className="flex h-7 shrink-0 items-center gap-3 border-t px-2 text-xs text-muted-foreground" data-testid="log-status">
        <Badge variant={following ? "default" : "secondary"}>{following ? t("logs.following") : t("logs.paused")}</Badge>
        {filterActive && (
          <span>
            {shownCount} / {held}
          </span>
        )}
        {statusText && <span className={cn(loading.state === "error" && "text-destructive")}>{statusText}</span>}
        {exporting && <span>{t("logs.exporting")}</span>}
        <span className="ml-auto flex gap-3">
          <span>P {t("logs.pause")}</span>
          <span>/ {t("logs.search")}</span>
          <span>g {t("logs.newest")}</span>
          <span>G {t("logs.oldest")}</span>
        </span>
      </div>
    </div>
  );
}
