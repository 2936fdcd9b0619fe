// The engine's events of the connection in use, newest first: live ones on top, the
// stored history below, filtered, searched and exported.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Lock, LockOpen, Pause, Play, Search, Trash2, X } from "lucide-react";
import type { EngineEvent } from "../../commands/events";
import { PageContainer } from "../../components/page-container";
import { Badge } from "../../components/ui/badge";
import { Button } from "../../components/ui/button";
import { Input } from "../../components/ui/inputs";
import { useAppStore } from "../../stores/app";
import { ConnectionBadge } from "./connection-badge";
import { EventDetailDialog } from "./event-detail-dialog";
import { EventList, type EventListHandle } from "./event-list";
import { filterEvents, kindCounts } from "./event-view";
import { ExportMenu } from "./export-menu";
import { FiltersPopover } from "./filters-popover";
import { StorageMenu } from "./storage-menu";
import { TimeRangePopover } from "./time-range-popover";
import { useEventMonitor } from "./use-event-monitor";

const SEARCH_DELAY_MS = 300;

function typing(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  return !!el && (el.tagName === "INPUT" || el.tagName === "TEXTAREA" || el.isContentEditable);
}

function Key({ k, label }: { k: string; label: string }) {
  return (
    <span className="inline-flex items-center gap-1">
      <kbd className="rounded border bg-muted px-1 font-mono text-[10px]">{k}</kbd>
      {label}
    </span>
  );
}

export default function EventsPage() {
  useEventMonitor();
  const { t } = useTranslation();
  const events = useAppStore.use.events();
  const filter = useAppStore.use.filter();
  const paused = useAppStore.use.paused();
  const setPaused = useAppStore.use.setPaused();
  const clearEvents = useAppStore.use.clearEvents();
  const connectionStatus = useAppStore.use.connectionStatus();

  const [typed, setTyped] = useState("");
  const [search, setSearch] = useState("");
  const [autoScroll, setAutoScroll] = useState(true);
  const [detail, setDetail] = useState<EngineEvent | null>(null);
  const [detailOpen, setDetailOpen] = useState(false);
  const searchRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<EventListHandle>(null);

  useEffect(() => {
    const timer = setTimeout(() => setSearch(typed), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [typed]);

  const shown = useMemo(() => filterEvents(events, filter, search), [events, filter, search]);
  const counts = useMemo(() => kindCounts(shown), [shown]);

  const clearSearch = useCallback(() => {
    setTyped("");
    setSearch("");
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (typing(e.target)) return;
      if ((e.key === "f" || e.key === "F") && (e.ctrlKey || e.metaKey)) {
        e.preventDefault();
        searchRef.current?.focus();
      } else if (e.ctrlKey || e.metaKey || e.altKey) {
        return;
      } else if (e.key === "p" || e.key === "P") {
        setPaused(!useAppStore.getState().paused);
      } else if (e.key === "/") {
        e.preventDefault();
        searchRef.current?.focus();
      } else if (e.key === "Escape") {
        clearSearch();
      } else if (e.key === "G") {
        listRef.current?.toOldest();
      } else if (e.key === "g") {
        listRef.current?.toNewest();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [setPaused, clearSearch]);

  const onDetail = useCallback((event: EngineEvent) => {
    setDetail(event);
    setDetailOpen(true);
  }, []);

  const toggleAutoScroll = () => {
    if (autoScroll) setAutoScroll(false);
    else listRef.current?.toNewest();
  };

  return (
    <PageContainer className="gap-3">
      <div className="flex flex-wrap items-center justify-between gap-2 pt-1">
        <div className="flex items-center gap-3">
          <h1 className="text-xl font-semibold tracking-tight">{t("events.title")}</h1>
          <ConnectionBadge status={connectionStatus} />
        </div>
        <div className="flex items-center gap-2">
          <StorageMenu />
          <ExportMenu />
          <Button variant="outline" size="sm" onClick={clearEvents}>
            <Trash2 /> {t("events.clear")}
          </Button>
          <Button variant={paused ? "outline" : "default"} size="sm" aria-pressed={!paused} onClick={() => setPaused(!paused)} data-testid="pause">
            {paused ? <Play /> : <Pause />} {paused ? t("events.resume") : t("events.pause")}
          </Button>
        </div>
      </div>

      <div className="flex flex-wrap items-center gap-2">
        <div className="relative min-w-56 flex-1">
          <Search className="pointer-events-none absolute left-2.5 top-1/2 size-4 -translate-y-1/2 text-muted-foreground" />
          <Input
            ref={searchRef}
            value={typed}
            placeholder={t("events.search")}
            className="h-8 pl-8 pr-8"
            onChange={(e) => setTyped(e.target.value)}
            onKeyDown={(e) => e.key === "Escape" && e.currentTarget.blur()}
          />
          {typed && (
            <button type="button" aria-label={t("events.clearSearch")} className="absolute right-2 top-1/2 -translate-y-1/2 text-muted-foreground hover:text-foreground" onClick={clearSearch}>
              <X className="size-4" />
            </button>
          )}
        </div>
        <Button variant="outline" size="sm" onClick={toggleAutoScroll} data-testid="auto-scroll">
          {autoScroll ? <Lock /> : <LockOpen />} {autoScroll ? t("events.scrollLocked") : t("events.scrollUnlocked")}
        </Button>
        <TimeRangePopover />
        <FiltersPopover />
      </div>

      <div className="flex flex-wrap items-center justify-between gap-2 text-xs">
        <div className="flex flex-wrap gap-1.5" data-testid="counts">
          <Badge variant="outline">{t("events.count.total", { count: counts.total })}</Badge>
          <Badge variant="outline">{t("events.count.containers", { count: counts.container })}</Badge>
          <Badge variant="outline">{t("events.count.images", { count: counts.image })}</Badge>
          <Badge variant="outline">{t("events.count.networks", { count: counts.network })}</Badge>
          <Badge variant="outline">{t("events.count.volumes", { count: counts.volume })}</Badge>
        </div>
        <div className="flex gap-3 text-muted-foreground">
          <Key k="P" label={t("events.hint.pause")} />
          <Key k="/" label={t("events.hint.search")} />
          <Key k="g" label={t("events.hint.newest")} />
          <Key k="G" label={t("events.hint.oldest")} />
        </div>
      </div>

      <EventList ref={listRef} shown={shown} autoScroll={autoScroll} setAutoScroll={setAutoScroll} onDetail={onDetail} />
      <EventDetailDialog event={detail} open={detailOpen} onOpenChange={setDetailOpen} />
    </PageContainer>
  );
}
