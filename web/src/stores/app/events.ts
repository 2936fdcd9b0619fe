// The page side of the engine's event stream: the events the events page shows, the
// list refreshes and notifications they cause, the stored history behind them and the
// size of the event store.
import { Channel } from "../../bridge";
import { eventCommands, type ConnectionStatus, type EngineEvent, type EventStreamMessage } from "../../commands/events";
import { eventStorageCommands, type EventStorageStats, type LoadEventsOptions } from "../../commands/event-storage";
import { sameValue } from "../../lib/same-value";
import { useSettingsStore } from "../settings-store";
import { createEventNotifier } from "./event-notifier";
import { changesOverview, eventKey, eventTimeSecs, notificationFor, refreshKindOf, type RefreshKind } from "./event-rules";
import type { AppState } from "./index";
import type { Slice } from "./types";

export const EVENT_LIST_LIMIT = 5000;
export const FLUSH_DELAY_MS = 200;
export const REFRESH_DELAY_MS = 300;
export const HISTORY_PAGE_SIZE = 200;
export const STORAGE_STATS_INTERVAL_MS = 5000;

export interface EventFilter {
  types: string[];
  actions: string[];
  containers: string[];
  images: string[];
  since?: number;
  until?: number;
}

export interface HistoryState {
  isLoading: boolean;
  hasMore: boolean;
  totalCount: number;
  offset: number;
}

export interface EventsSlice {
  events: EngineEvent[];
  paused: boolean;
  filter: EventFilter;
  connectionStatus: ConnectionStatus;
  eventChannel?: Channel<EventStreamMessage>;
  history: HistoryState;
  storageStats: EventStorageStats | null;
  storageStatsInterval: ReturnType<typeof setInterval> | null;
  /** How many times each list was read again because of engine events (the tray follows the containers'). */
  eventRefreshes: Record<RefreshKind, number>;
  startEventMonitor(): Promise<void>;
  stopEventMonitor(): Promise<void>;
  pushEvents(list: EngineEvent[]): void;
  setPaused(paused: boolean): void;
  setFilter(partial: Partial<EventFilter>): void;
  clearEvents(): void;
  resetHistory(): void;
  loadHistoricalEvents(options?: LoadEventsOptions): Promise<void>;
  removeEvent(event: EngineEvent): void;
  fetchStorageStats(): Promise<void>;
  clearEventStorage(): Promise<void>;
  startStorageStatsPolling(): void;
  stopStorageStatsPolling(): void;
}

export const EMPTY_FILTER: EventFilter = { types: [], actions: [], containers: [], images: [] };
const INITIAL_HISTORY: HistoryState = { isLoading: false, hasMore: true, totalCount: 0, offset: 0 };

const REFRESH_ACTIONS: Record<RefreshKind, (s: AppState) => Promise<void>> = {
  container: (s) => s.fetchContainers(),
  image: (s) => s.fetchImages(),
  volume: (s) => s.fetchVolumes(),
  network: (s) => s.fetchNetworks(),
};

const ignore = () => {};
const only = (list: string[]) => (list.length === 1 ? list[0] : undefined);

export const createEventsSlice: Slice<EventsSlice> = (set, get) => {
  // Page state that nothing shows: one per page, like the store itself.
  let pending: EngineEvent[] = [];
  let flushTimer: ReturnType<typeof setTimeout> | null = null;
  let overviewDirty = false;
  let monitorStartSecs = 0;
  let starting = false;
  const refreshTimers = new Map<RefreshKind, ReturnType<typeof setTimeout>>();
  const refreshPending = new Set<RefreshKind>();
  const notifier = createEventNotifier();

  function flush() {
    flushTimer = null;
    if (!pending.length) return;
    const batch = pending;
    pending = [];
    get().pushEvents(batch);
    if (overviewDirty) {
      overviewDirty = false;
      get().fetchOverviewStats().catch(ignore);
    }
  }

  function scheduleRefresh(kind: RefreshKind) {
    refreshPending.add(kind);
    if (refreshTimers.has(kind)) return;
    refreshTimers.set(
      kind,
      setTimeout(() => {
        refreshTimers.delete(kind);
        if (!refreshPending.delete(kind)) return;
        void REFRESH_ACTIONS[kind](get())
          .catch(ignore)
          .then(() => set({ eventRefreshes: { ...get().eventRefreshes, [kind]: get().eventRefreshes[kind] + 1 } }));
      }, REFRESH_DELAY_MS),
    );
  }

  function receiveEvent(event: EngineEvent) {
    // Events replayed from before the start fill the list but raise nothing.
    if ((event.time ?? 0) >= monitorStartSecs) {
      const note = notificationFor(event, useSettingsStore.getState());
      if (note) void notifier.notify(note);
    }
    if (get().paused) return;
    pending.push(event);
    const kind = refreshKindOf(event);
    if (kind) scheduleRefresh(kind);
    if (changesOverview(event)) overviewDirty = true;
    flushTimer ??= setTimeout(flush, FLUSH_DELAY_MS);
  }

  function receive(message: EventStreamMessage) {
    if (message.type === "status") set({ connectionStatus: message.data });
    else if (message.type === "batch") message.data.forEach(receiveEvent);
    else receiveEvent(message.data);
  }

  /** Ends the page side of a monitor: later messages are ignored, nothing waits to be listed. */
  function detach(channel: Channel<EventStreamMessage>) {
    channel.onmessage = ignore;
    if (flushTimer) clearTimeout(flushTimer);
    flushTimer = null;
    pending = [];
    overviewDirty = false;
  }

  /** The time of the newest stored event: the engine replays from there. */
  async function resumePoint(): Promise<number | undefined> {
    try {
      const page = await eventStorageCommands.loadHistoricalEvents({ limit: 1 });
      return page.events.length ? eventTimeSecs(page.events[0]) : undefined;
    } catch (error) {
      console.error("Failed to get last event timestamp for recovery", error);
      return undefined;
    }
  }

  return {
    events: [],
    paused: false,
    filter: EMPTY_FILTER,
    connectionStatus: { status: "disconnected" },
    eventChannel: undefined,
    history: INITIAL_HISTORY,
    storageStats: null,
    storageStatsInterval: null,
    eventRefreshes: { container: 0, image: 0, volume: 0, network: 0 },

    async startEventMonitor() {
      if (get().eventChannel || starting) return;
      starting = true;
      let channel: Channel<EventStreamMessage>;
      let since: number | undefined;
      try {
        channel = new Channel<EventStreamMessage>();
        since = await resumePoint();
      } finally {
        starting = false;
      }
      monitorStartSecs = Math.floor(Date.now() / 1000);
      channel.onmessage = receive;
      set({ eventChannel: channel, connectionStatus: { status: "connecting" } });
      // The engine stream is never narrowed by the page's filter: every event is stored
      // and refreshes the lists; the events page filters what it shows.
      try {
        await eventCommands.monitorEventsFiltered(channel, since === undefined ? {} : { since });
      } catch (error) {
        // Nothing runs in the core: back to stopped, so that a later start can try again.
        if (get().eventChannel === channel) {
          detach(channel);
          set({ eventChannel: undefined, connectionStatus: { status: "disconnected" } });
        }
        throw error;
      }
      // Stopped while the core was starting it: nothing to poll for.
      if (get().eventChannel === channel && !document.hidden) get().startStorageStatsPolling();
    },

    async stopEventMonitor() {
      const channel = get().eventChannel;
      if (!channel) return;
      detach(channel);
      await eventCommands.stopEvents();
      get().stopStorageStatsPolling();
      set({ storageStats: null, events: [], eventChannel: undefined, connectionStatus: { status: "disconnected" } });
    },

    pushEvents(list) {
      // An event can arrive live after the history page that holds it (the replay from the
      // resume point): it stays listed once.
      const held = get().events;
      const known = new Set(held.map(eventKey));
      const fresh: EngineEvent[] = [];
      for (let i = list.length - 1; i >= 0; i--) {
        const key = eventKey(list[i]);
        if (known.has(key)) continue;
        known.add(key);
        fresh.push(list[i]);
      }
      if (fresh.length) set({ events: fresh.concat(held).slice(0, EVENT_LIST_LIMIT) });
    },

    setPaused: (paused) => set({ paused }),
    setFilter: (partial) => set({ filter: { ...get().filter, ...partial } }),
    clearEvents: () => set({ events: [] }),
    resetHistory: () => set({ history: INITIAL_HISTORY }),

    async loadHistoricalEvents(options = {}) {
      const { history, filter } = get();
      if (history.isLoading) return;
      const offset = options.offset ?? history.offset;
      const request: LoadEventsOptions = {
        limit: options.limit ?? HISTORY_PAGE_SIZE,
        offset,
        since: options.since ?? filter.since,
        until: options.until ?? filter.until,
        eventType: only(filter.types) ?? options.eventType,
        action: only(filter.actions) ?? options.action,
      };
      set({ history: { ...history, isLoading: true } });
      try {
        const page = await eventStorageCommands.loadHistoricalEvents(request);
        const held = get().events;
        const known = new Set(held.map(eventKey));
        const fresh = page.events.filter((e) => !known.has(eventKey(e)));
        set({
          events: held.concat(fresh).slice(0, EVENT_LIST_LIMIT),
          history: { isLoading: false, hasMore: page.hasMore, totalCount: page.totalCount, offset: offset + page.events.length },
        });
      } catch (error) {
        console.error("Failed to load historical events", error);
        set({ history: { ...get().history, isLoading: false } });
      }
    },

    removeEvent(event) {
      const key = eventKey(event);
      set({ events: get().events.filter((e) => eventKey(e) !== key) });
    },

    async fetchStorageStats() {
      try {
        const stats = await eventStorageCommands.getEventStorageStats();
        // An unchanged answer keeps the record shown, so the store tells no one.
        if (stats && !sameValue(stats, get().storageStats)) set({ storageStats: stats });
      } catch (error) {
        console.error("Failed to fetch event storage stats", error);
      }
    },

    async clearEventStorage() {
      await eventStorageCommands.clearEventStorage();
      await get().fetchStorageStats();
    },

    startStorageStatsPolling() {
      if (get().storageStatsInterval) return;
      set({ storageStatsInterval: setInterval(() => void get().fetchStorageStats(), STORAGE_STATS_INTERVAL_MS) });
      void get().fetchStorageStats();
    },

    stopStorageStatsPolling() {
      const timer = get().storageStatsInterval;
      if (!timer) return;
      clearInterval(timer);
      set({ storageStatsInterval: null });
    },
  };
};
