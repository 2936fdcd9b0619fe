// The shown events, newest at the top: live ones arrive there, stored history is paged
// in at the bottom as the user scrolls down.
import { forwardRef, memo, useCallback, useEffect, useImperativeHandle, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { ArrowDown, ArrowUp, Eye, LoaderCircle } from "lucide-react";
import type { EngineEvent } from "../../commands/events";
import { VirtualList } from "../../components/virtual-list";
import { Badge } from "../../components/ui/badge";
import { Button } from "../../components/ui/button";
import { formatTimestamp } from "../../lib/format";
import { EVENT_LIST_LIMIT, useAppStore } from "../../stores/app";
import { eventKey } from "../../stores/app/event-rules";
import { actionTone, displayTime, unseenText } from "./event-view";

export const EVENT_ROW_HEIGHT = 28;
const AUTO_SCROLL_PX = 80;
const LOAD_MORE_PX = 100;

const TONE = {
  primary: "default",
  danger: "destructive",
  neutral: "secondary",
} as const;

const Row = memo(function Row({ event, onDetail }: { event: EngineEvent; onDetail(e: EngineEvent): void }) {
  const { t } = useTranslation();
  const attrs = event.Actor?.Attributes ?? {};
  return (
    <div className="flex h-7 items-center gap-3 px-3 text-xs hover:bg-muted/50" data-event-row>
      <span className="shrink-0 font-mono tabular-nums text-muted-foreground">{formatTimestamp(displayTime(event) * 1000)}</span>
      <span className="w-20 shrink-0 truncate">{(event.Type ?? "").toLowerCase()}</span>
      <span className="w-40 shrink-0">
        <Badge variant={TONE[actionTone(event.Action)]} className="max-w-full truncate" data-action>
          {event.Action}
        </Badge>
      </span>
      <span className="min-w-0 flex-1 truncate font-medium" data-name>
        {attrs.name}
      </span>
      <span className="min-w-0 flex-1 truncate text-muted-foreground">{attrs.image}</span>
      <button
        type="button"
        aria-label={t("events.detail.show")}
        onClick={() => onDetail(event)}
        className="flex size-6 shrink-0 items-center justify-center rounded text-muted-foreground hover:bg-accent hover:text-foreground"
      >
        <Eye className="size-3.5" />
      </button>
    </div>
  );
});

export interface EventListHandle {
  /** Back to the newest: follows new events again. */
  toNewest(): void;
  /** Down to the oldest loaded event, without paging more history in on the way. */
  toOldest(): void;
}

export const EventList = forwardRef<
  EventListHandle,
  { shown: EngineEvent[]; autoScroll: boolean; setAutoScroll(on: boolean): void; onDetail(e: EngineEvent): void }
>(function EventList({ shown, autoScroll, setAutoScroll, onDetail }, ref) {
  const { t } = useTranslation();
  const events = useAppStore.use.events();
  const history = useAppStore.use.history();
  const loadHistoricalEvents = useAppStore.use.loadHistoricalEvents();
  const scrollRef = useRef<HTMLDivElement>(null);
  // Set while a scroll the page started runs: it loads no history on its way down.
  const pageScroll = useRef<"top" | "bottom" | null>(null);
  const pageScrollTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const [unseen, setUnseen] = useState(0);
  const held = useRef(events.length);

  const scrollTo = useCallback((edge: "top" | "bottom") => {
    const el = scrollRef.current;
    if (!el) return;
    pageScroll.current = edge;
    clearTimeout(pageScrollTimer.current);
    // Smooth scrolls end without an event of their own in some web views.
    pageScrollTimer.current = setTimeout(() => (pageScroll.current = null), 2000);
    el.scrollTo({ top: edge === "top" ? 0 : el.scrollHeight, behavior: "smooth" });
  }, []);
  useEffect(() => () => clearTimeout(pageScrollTimer.current), []);

  const toNewest = () => {
    setAutoScroll(true);
    setUnseen(0);
    scrollTo("top");
  };
  useImperativeHandle(ref, () => ({ toNewest, toOldest: () => scrollTo("bottom") }));

  // Growth of the list: followed at the top, or counted while the user reads further down.
  useEffect(() => {
    const grown = events.length - held.current;
    held.current = events.length;
    if (grown <= 0) return;
    if (autoScroll) scrollRef.current?.scrollTo({ top: 0 });
    else setUnseen((n) => n + grown);
  }, [events.length]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    if (autoScroll) setUnseen(0);
  }, [autoScroll]);

  // While the shown events do not fill the view (the page's filter hides the rest) there is
  // nothing to scroll: the next page is fetched at once, up to what the list can hold.
  useEffect(() => {
    const el = scrollRef.current;
    const unfilled = !el || el.scrollHeight - el.clientHeight <= LOAD_MORE_PX;
    if (unfilled && history.hasMore && !history.isLoading && history.offset > 0 && events.length < EVENT_LIST_LIMIT) {
      void loadHistoricalEvents({ offset: history.offset });
    }
  }, [shown.length, history, events.length, loadHistoricalEvents]);

  const onScroll = (el: HTMLDivElement) => {
    const top = el.scrollTop;
    if (top > AUTO_SCROLL_PX) {
      if (autoScroll && pageScroll.current !== "top") setAutoScroll(false);
    } else if (!autoScroll) {
      setAutoScroll(true);
    }
    const atBottom = el.scrollHeight - top - el.clientHeight <= LOAD_MORE_PX;
    if (pageScroll.current === "bottom" && el.scrollHeight - top - el.clientHeight <= 2) pageScroll.current = null;
    if (pageScroll.current === "top" && top === 0) pageScroll.current = null;
    const { history } = useAppStore.getState();
    if (atBottom && !pageScroll.current && history.hasMore && !history.isLoading) void loadHistoricalEvents({ offset: history.offset });
  };

  const footer = history.isLoading ? (
    <div className="flex items-center justify-center gap-2 py-2 text-xs text-muted-foreground">
      <LoaderCircle className="size-3.5 animate-spin" /> {t("common.loading")}
    </div>
  ) : !history.hasMore && shown.length > 0 ? (
    <div className="py-2 text-center text-xs text-muted-foreground" data-testid="no-more">
      {t("events.noMore")}
    </div>
  ) : null;

  return (
    <div className="relative flex min-h-0 flex-1 flex-col rounded-lg border">
      {shown.length === 0 && !history.isLoading ? (
        <div className="flex flex-1 items-center justify-center text-sm text-muted-foreground">{t("events.empty")}</div>
      ) : (
        <VirtualList
          items={shown}
          rowHeight={EVENT_ROW_HEIGHT}
          getKey={(e, i) => `${eventKey(e)}-${e.Actor?.ID ?? ""}-${i}`}
          renderRow={(e) => <Row event={e} onDetail={onDetail} />}
          scrollRef={scrollRef}
          onScroll={onScroll}
          footer={footer}
        />
      )}
      {!autoScroll && unseen > 0 && (
        <Button size="sm" className="absolute left-1/2 top-2 -translate-x-1/2 shadow-md" onClick={toNewest}>
          <ArrowUp /> {t("events.newEvents", { count: unseenText(unseen) } as Record<string, unknown>)}
        </Button>
      )}
      {autoScroll && history.hasMore && shown.length > 0 && (
        <Button size="sm" variant="secondary" className="absolute bottom-2 right-3 shadow-md" onClick={() => scrollTo("bottom")}>
          <ArrowDown /> {t("events.scrollToBottom")}
        </Button>
      )}
    </div>
  );
});
