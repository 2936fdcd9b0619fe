// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { eventCoreAnswers } from "../../test/event-core";
import { installFakeCore, type FakeCore } from "../../test/fake-core";
import type { EngineEvent, EventStreamMessage } from "../../commands/events";

let core: FakeCore;
let app: typeof import("./index");
let settings: typeof import("../settings-store");
let startUp: typeof import("../start-up");
const store = () => app.useAppStore.getState();

type Answers = Record<string, (a?: any) => unknown>;

async function start(answers: Answers = {}) {
  vi.resetModules();
  core = installFakeCore({ ...eventCoreAnswers(), ...answers });
  (await import("../../i18n")).initI18n();
  settings = await import("../settings-store");
  await settings.loadSettings();
  app = await import("./index");
  // The store as the page starts it: the tray follows the lists the events read again.
  startUp = await import("../start-up");
}

/** Sends messages on the monitor's channel as the core does, in index order. */
function channelOf(n = 0) {
  const arg = core.argsOf("monitor_events_filtered")[n].channel as string;
  const id = Number(arg.replace("__CHANNEL__:", ""));
  let index = 0;
  return (...messages: EventStreamMessage[]) => messages.forEach((message) => core.deliver(id, { index: index++, message }));
}

const now = () => Math.floor(Date.now() / 1000);
const container = (action: string, id = "c1", attrs: Record<string, string> = {}, time = now() + 1): EngineEvent => ({
  Type: "container",
  Action: action,
  Actor: { ID: id, Attributes: { name: `${id}-name`, ...attrs } },
  time,
  timeNano: time * 1e9 + Math.floor(Math.random() * 1e6),
});
const event = (message: EngineEvent): EventStreamMessage => ({ type: "event", data: message });

beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
afterEach(() => vi.useRealTimers());

describe("monitor", () => {
  it("replays from the newest stored event, never sends the page's filter, follows the statuses and stops", async () => {
    await start({ load_historical_events: () => ({ events: [{ Type: "container", Action: "start", time: 1700000000 }], totalCount: 9, hasMore: true }) });
    store().setFilter({ types: ["image"], actions: ["pull"], containers: ["web"], since: 5, until: 9 });
    await store().startEventMonitor();
    expect(core.argsOf("load_historical_events")[0]).toEqual({ options: { limit: 1 } });
    expect(core.argsOf("monitor_events_filtered")[0].filter).toEqual({ since: 1700000000 });
    expect(store().connectionStatus).toEqual({ status: "connecting" });

    const send = channelOf();
    send({ type: "status", data: { status: "connected" } });
    expect(store().connectionStatus).toEqual({ status: "connected" });
    send({ type: "status", data: { status: "error", message: "Connection lost (heartbeat failed)" } });
    expect(store().connectionStatus).toEqual({ status: "error", message: "Connection lost (heartbeat failed)" });

    await store().startEventMonitor();
    expect(core.argsOf("monitor_events_filtered")).toHaveLength(1);
    await vi.waitFor(() => expect(store().storageStats?.eventCount).toBe(7));

    await store().stopEventMonitor();
    expect(core.commands()).toContain("stop_events");
    expect(store()).toMatchObject({ eventChannel: undefined, connectionStatus: { status: "disconnected" }, storageStats: null, events: [] });
    expect(store().storageStatsInterval).toBeNull();
    send({ type: "status", data: { status: "connected" } }, event(container("start")));
    expect(store().connectionStatus).toEqual({ status: "disconnected" });
  });

  it("goes back to stopped when the start fails, so the next start tries again", async () => {
    let refuse = true;
    await start({
      load_historical_events: () => {
        throw { type: "IoError", message: "disk gone" };
      },
      monitor_events_filtered: () => {
        if (refuse) throw { type: "IoError", message: "events folder cannot be created" };
        return null;
      },
    });
    await expect(store().startEventMonitor()).rejects.toEqual({ type: "IoError", message: "events folder cannot be created" });
    expect(store().eventChannel).toBeUndefined();
    expect(store().connectionStatus).toEqual({ status: "disconnected" });
    expect(store().storageStatsInterval).toBeNull();

    refuse = false;
    await store().startEventMonitor();
    // Without a resume point the stream starts from now.
    expect(core.argsOf("monitor_events_filtered").map((a) => a.filter)).toEqual([{}, {}]);
    expect(store().eventChannel).toBeDefined();
    channelOf(1)({ type: "status", data: { status: "connected" } });
    expect(store().connectionStatus).toEqual({ status: "connected" });
  });

  it("the start-up leaves the monitor to the connect dialog; once started, lists refresh and notifications show whichever page is open", async () => {
    await start();
    startUp.initForward();
    expect(store().isOpenConnectDialog).toBe(true);
    expect(core.argsOf("monitor_events_filtered")).toHaveLength(0);
    const starting = store().startEventMonitor();
    await vi.waitFor(() => expect(store().connectionStatus).toEqual({ status: "connecting" }));
    await starting;
    expect(core.argsOf("monitor_events_filtered")).toHaveLength(1);
    vi.useFakeTimers();
    channelOf()(event(container("die", "c9", { exitCode: "2" })));
    await vi.advanceTimersByTimeAsync(300);
    expect(core.commands()).toContain("list_container");
    expect(core.argsOf("plugin:notification|notify").map((a) => a.options.title)).toEqual(["Container Stopped"]);
  });

  it("a stop while the core is starting the monitor leaves nothing polling", async () => {
    let answer: () => void = () => {};
    await start({ monitor_events_filtered: () => new Promise<null>((resolve) => (answer = () => resolve(null))) });
    const starting = store().startEventMonitor();
    await vi.waitFor(() => expect(core.argsOf("monitor_events_filtered")).toHaveLength(1));
    await store().stopEventMonitor();
    answer();
    await starting;
    expect(store().eventChannel).toBeUndefined();
    expect(store().storageStatsInterval).toBeNull();
  });
});

describe("arrival", () => {
  it("a burst of twelve starts lists them newest first, refreshes the containers once, then the tray, and the counts once", async () => {
    await start();
    await store().startEventMonitor();
    vi.useFakeTimers();
    const send = channelOf();
    const burst = Array.from({ length: 12 }, (_, i) => container("start", `c${i}`));
    for (const e of burst) send(event(e));
    expect(store().events).toEqual([]);
    await vi.advanceTimersByTimeAsync(200);
    expect(store().events.map((e) => e.Actor?.ID)).toEqual(burst.map((e) => e.Actor?.ID).reverse());
    expect(core.commands().filter((c) => c === "overview_stats")).toHaveLength(1);
    expect(core.commands()).not.toContain("list_container");
    await vi.advanceTimersByTimeAsync(100);
    // (the second call, with all true, is the container list's own upgrade-backup clean-up)
    expect(core.argsOf("list_container").filter((a) => !a.options.all)).toHaveLength(1);
    const after = core.commands().slice(core.commands().indexOf("list_container"));
    expect(after).toContain("update_tray_menu");
  });

  it.each([
    ["image", "pull", "list_image"],
    ["image", "untag", "list_image"],
    ["volume", "create", "list_volumes"],
    ["network", "disconnect", "list_networks"],
    ["CONTAINER", "Die", "list_container"],
  ])("a %s event %s refreshes with %s", async (Type, Action, command) => {
    await start();
    await store().startEventMonitor();
    vi.useFakeTimers();
    channelOf()(event({ Type, Action, time: now() }));
    await vi.advanceTimersByTimeAsync(300);
    expect(core.commands()).toContain(command);
  });

  it("refreshes nothing for actions outside the table, health_status with more after it included", async () => {
    await start();
    await store().startEventMonitor();
    vi.useFakeTimers();
    const before = core.commands().length;
    channelOf()(event(container("health_status: unhealthy")), event(container("exec_start: sh")), event({ Type: "image", Action: "create" }));
    await vi.advanceTimersByTimeAsync(1000);
    expect(core.commands().slice(before).filter((c) => c.startsWith("list_"))).toEqual([]);
    expect(store().events).toHaveLength(3);
  });

  it("a batch is handled in order; a paused list takes nothing but still notifies", async () => {
    await start();
    await store().startEventMonitor();
    vi.useFakeTimers();
    const send = channelOf();
    const three = [container("create", "a"), container("create", "b"), container("create", "c")];
    send({ type: "batch", data: three });
    await vi.advanceTimersByTimeAsync(200);
    expect(store().events.map((e) => e.Actor?.ID)).toEqual(["c", "b", "a"]);

    await vi.advanceTimersByTimeAsync(1000);
    store().setPaused(true);
    const before = core.commands().length;
    send(event(container("health_status: unhealthy", "sick")), event(container("start", "d")));
    await vi.advanceTimersByTimeAsync(1000);
    expect(store().events).toHaveLength(3);
    const calls = core.commands().slice(before);
    expect(calls).not.toContain("list_container");
    expect(core.argsOf("plugin:notification|notify").map((a) => a.options)).toEqual([{ title: "Container Unhealthy", body: "sick-name health check failed" }]);
  });

  it("events replayed from before the start are listed but raise no notification", async () => {
    await start();
    await store().startEventMonitor();
    vi.useFakeTimers();
    channelOf()(event(container("die", "old", { exitCode: "1" }, now() - 60)));
    await vi.advanceTimersByTimeAsync(200);
    expect(store().events).toHaveLength(1);
    expect(core.commands()).not.toContain("plugin:notification|notify");
  });
});

describe("history", () => {
  it("appends only events not yet listed and continues after the whole returned page", async () => {
    const page = [container("start", "a", {}, 100), container("stop", "b", {}, 99)];
    await start({ load_historical_events: (a) => ({ events: a.options.limit === 1 ? [] : page, totalCount: 201, hasMore: true }) });
    store().pushEvents([page[0], container("start", "live", {}, 101)]);
    await store().loadHistoricalEvents();
    expect(store().events.map((e) => e.Actor?.ID)).toEqual(["live", "a", "b"]);
    expect(store().history).toEqual({ isLoading: false, hasMore: true, totalCount: 201, offset: 2 });
    await store().loadHistoricalEvents();
    expect(core.argsOf("load_historical_events").at(-1)?.options.offset).toBe(2);
  });

  it("an event that arrives live after the history page holding it is listed once", async () => {
    const replayed = container("start", "a", {}, now() - 5);
    await start({ load_historical_events: (a) => ({ events: a.options.limit === 1 ? [replayed] : [replayed], totalCount: 1, hasMore: false }) });
    await store().startEventMonitor();
    await store().loadHistoricalEvents({ offset: 0 });
    vi.useFakeTimers();
    channelOf()(event(replayed), event(container("stop", "a")));
    await vi.advanceTimersByTimeAsync(200);
    expect(store().events.map((e) => e.Action)).toEqual(["stop", "start"]);
  });

  it("two containers' events of one action at one instant are both listed", async () => {
    await start();
    const a = container("start", "a", {}, 100);
    const b = { ...container("start", "b", {}, 100), timeNano: a.timeNano };
    store().pushEvents([a, b, a]);
    expect(store().events.map((e) => e.Actor?.ID)).toEqual(["a", "b"]);
  });

  it.each([
    [{ types: ["container"], actions: ["die"] }, { eventType: "container", action: "die" }],
    [{ types: ["container", "image"], actions: [] }, {}],
    [{ containers: ["web"], images: ["nginx"], since: 10, until: 20 }, { since: 10, until: 20 }],
  ])("the filter %j asks the history for %j", async (filter, expected) => {
    await start();
    store().setFilter(filter);
    await store().loadHistoricalEvents({ offset: 0 });
    const options = core.argsOf("load_historical_events")[0].options;
    // Several types, containers and images are for the page to filter.
    expect(options).toEqual({ limit: 200, offset: 0, ...expected });
  });

  it("a failed page keeps the list and the paging position", async () => {
    await start({
      load_historical_events: () => {
        throw { type: "IoError", message: "stream did not contain valid UTF-8" };
      },
    });
    app.useAppStore.setState({ history: { isLoading: false, hasMore: true, totalCount: 400, offset: 200 } });
    store().pushEvents([container("start")]);
    await store().loadHistoricalEvents();
    expect(store().events).toHaveLength(1);
    expect(store().history).toEqual({ isLoading: false, hasMore: true, totalCount: 400, offset: 200 });
  });

  it("keeps at most 5000 events: the 5001st pushes the oldest out", async () => {
    await start();
    const many = Array.from({ length: 5000 }, (_, i) => ({ Type: "container", Action: "start", time: i }));
    store().pushEvents(many);
    store().pushEvents([{ Type: "container", Action: "stop", time: 5000 }]);
    expect(store().events).toHaveLength(5000);
    expect(store().events[0].time).toBe(5000);
    expect(store().events.at(-1)?.time).toBe(1);
  });
});

describe("storage statistics", () => {
  it("polls every 5 seconds until stopped; clearing fetches again and passes its failure on", async () => {
    let fail = false;
    await start({
      clear_event_storage: () => {
        if (fail) throw { type: "IoError", message: "Permission denied" };
        return null;
      },
    });
    vi.useFakeTimers();
    store().startStorageStatsPolling();
    store().startStorageStatsPolling();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(core.commands().filter((c) => c === "get_event_storage_stats")).toHaveLength(3);
    store().stopStorageStatsPolling();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(core.commands().filter((c) => c === "get_event_storage_stats")).toHaveLength(3);

    await store().clearEventStorage();
    expect(core.commands().slice(-2)).toEqual(["clear_event_storage", "get_event_storage_stats"]);
    fail = true;
    await expect(store().clearEventStorage()).rejects.toEqual({ type: "IoError", message: "Permission denied" });
  });

  it("keeps the record shown, and tells no subscriber, while the answer stays the same", async () => {
    let eventCount = 7;
    await start({ get_event_storage_stats: () => ({ fileSize: 4096, eventCount, filePath: "/data/events.db" }) });
    await store().fetchStorageStats();
    const shown = store().storageStats;
    const heard = vi.fn();
    const stop = app.useAppStore.subscribe(heard);
    await store().fetchStorageStats();
    expect(store().storageStats).toBe(shown);
    expect(heard).not.toHaveBeenCalled();
    eventCount = 8;
    await store().fetchStorageStats();
    expect(store().storageStats).toEqual({ fileSize: 4096, eventCount: 8, filePath: "/data/events.db" });
    expect(heard).toHaveBeenCalledTimes(1);
    stop();
  });
});
