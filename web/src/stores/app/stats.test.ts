// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeCore, type FakeCore } from "../../test/fake-core";

let core: FakeCore;
let app: typeof import("./index");

const totals = (rx: number) => ({
  containers: [],
  total_cpu_percent: 1,
  total_memory_usage: 1,
  total_memory_limit: 0,
  total_network_rx: rx,
  total_network_tx: 0,
  total_block_read: 0,
  total_block_write: 0,
});

let hidden = false;
Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
const setHidden = (value: boolean) => {
  hidden = value;
  document.dispatchEvent(new Event("visibilitychange"));
};

async function start(answers: Record<string, (a?: any) => unknown>) {
  vi.resetModules();
  core = installFakeCore({ set_log_level: () => null, ...answers });
  app = await import("./index");
}

beforeEach(() => {
  hidden = false;
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
});
afterEach(() => {
  app.useAppStore.getState().stopResourceStatsPolling();
  vi.useRealTimers();
});

const rates = () => app.useAppStore.getState().resourceHistory.map((s) => s.networkRx);

describe("resource polling and the window's visibility", () => {
  it("does not start while the window is hidden, stops when it hides and starts again when shown, with rates from 0", async () => {
    let rx = 0;
    await start({ all_containers_stats: () => totals((rx += 1000)) });
    const { installVisibilityRule } = await import("../start-up/visibility");
    installVisibilityRule();
    hidden = true;
    app.useAppStore.getState().startResourceStatsPolling();
    await vi.advanceTimersByTimeAsync(30000);
    expect(core.argsOf("all_containers_stats")).toEqual([]);

    setHidden(false);
    await vi.advanceTimersByTimeAsync(10000);
    expect(rates()).toEqual([0, 100]);
    setHidden(true);
    expect(app.useAppStore.getState().resourceStatsInterval).toBeNull();
    await vi.advanceTimersByTimeAsync(60000);
    expect(core.argsOf("all_containers_stats")).toHaveLength(2);
    setHidden(false);
    await vi.advanceTimersByTimeAsync(0);
    // The first poll after the restart has no baseline, though the totals went on growing.
    expect(rates()).toEqual([0, 100, 0]);
  });

  it("a poll still out when polling stops leaves nothing behind, and a slow engine gets no second poll meanwhile", async () => {
    const answers: ((v: unknown) => void)[] = [];
    await start({ all_containers_stats: () => new Promise((r) => answers.push(r)) });
    const store = app.useAppStore.getState();
    store.startResourceStatsPolling();
    await vi.advanceTimersByTimeAsync(30000);
    expect(answers).toHaveLength(1);
    store.stopResourceStatsPolling();
    answers[0](totals(5000));
    await vi.advanceTimersByTimeAsync(0);
    expect(app.useAppStore.getState().resourceStats).toBeNull();
    store.startResourceStatsPolling();
    expect(answers).toHaveLength(2);
  });

  it("a failed poll changes nothing and the next one tries again", async () => {
    let fail = true;
    await start({
      all_containers_stats: () => {
        if (fail) throw { type: "DockerApiError", message: "gone" };
        return totals(1);
      },
    });
    app.useAppStore.getState().startResourceStatsPolling();
    await vi.advanceTimersByTimeAsync(0);
    expect(app.useAppStore.getState().resourceHistory).toEqual([]);
    expect(console.error).toHaveBeenCalledWith("Failed to fetch resource stats:", { type: "DockerApiError", message: "gone" });
    fail = false;
    await vi.advanceTimersByTimeAsync(10000);
    expect(app.useAppStore.getState().resourceHistory).toHaveLength(1);
  });

  it("a new rate restarts a running poll and only a running one", async () => {
    await start({ all_containers_stats: () => totals(1) });
    const store = app.useAppStore.getState();
    store.setResourceStatsPollingRate(2000);
    expect(app.useAppStore.getState().resourceStatsInterval).toBeNull();
    store.startResourceStatsPolling();
    await vi.advanceTimersByTimeAsync(6000);
    expect(core.argsOf("all_containers_stats")).toHaveLength(4);
    store.setResourceStatsPollingRate(10000);
    await vi.advanceTimersByTimeAsync(10000);
    expect(core.argsOf("all_containers_stats")).toHaveLength(6);
  });
});
