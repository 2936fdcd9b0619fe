import { beforeEach, describe, expect, it, vi } from "vitest";
import { pageOf } from "../app/layout/use-layout-effects";
import { AnalyticsClient } from "./client";
import { AnalyticsTracker, type AnalyticsSettings } from "./tracker";

function setup({ enabled = true, hydrated = true, key = "phc_" + "a".repeat(43), failConfig = false } = {}) {
  const core = {
    getConfig: vi.fn(async () => {
      if (failConfig) throw { type: "Error", message: "no settings" };
      return { apiKey: key, apiHost: "https://events.example", options: {} };
    }),
    getDistinctId: vi.fn(async () => "install-1"),
    resetIdentity: vi.fn(async () => {}),
  };
  const client = new AnalyticsClient();
  const captured: [string, Record<string, string>][] = [];
  vi.spyOn(client, "capture").mockImplementation(async (event, props) => void captured.push([event, props]));
  const identify = vi.spyOn(client, "identify");
  let finish: () => void = () => {};
  const settings: AnalyticsSettings = {
    hasHydrated: () => hydrated,
    onFinishHydration: (fn) => {
      finish = fn;
      return () => {};
    },
    analyticsEnabled: () => enabled,
  };
  const tracker = new AnalyticsTracker(client, core);
  tracker.bindSettings(settings);
  return { tracker, core, captured, identify, hydrate: () => { hydrated = true; finish(); } };
}

beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));

describe("analytics tracker", () => {
  it("with analytics off in the settings asks nothing of the core and records nothing", async () => {
    const { tracker, core, captured } = setup({ enabled: false });
    await tracker.init();
    await tracker.trackAction("container_action", "stop");
    expect(core.getConfig).not.toHaveBeenCalled();
    expect(captured).toEqual([]);
  });

  it("without a project key in the build stays unstarted and sends nothing", async () => {
    const fetchSpy = vi.fn();
    vi.stubGlobal("fetch", fetchSpy);
    const tracker = new AnalyticsTracker(new AnalyticsClient(), {
      getConfig: async () => ({ apiKey: "", apiHost: "https://events.example", options: {} }),
      getDistinctId: async () => "",
      resetIdentity: async () => {},
    });
    await tracker.init();
    await tracker.track("app_launched", { version: "1", os: "linux" });
    expect(tracker.isReady()).toBe(false);
    expect(fetchSpy).not.toHaveBeenCalled();
    vi.unstubAllGlobals();
  });

  it("waits for the settings, shares one start, and drops actions made before it", async () => {
    const { tracker, core, captured, identify, hydrate } = setup({ hydrated: false });
    const first = tracker.init();
    const second = tracker.init();
    await tracker.trackAction("image_action", "pull");
    hydrate();
    await Promise.all([first, second]);
    expect(core.getConfig).toHaveBeenCalledOnce();
    expect(identify).toHaveBeenCalledWith("install-1");
    await tracker.trackAction("container_action", "stop");
    expect(captured).toEqual([["container_action", { action: "stop", source: "list" }]]);
  });

  it("switching off resets the identity; switching on again resumes without a new start", async () => {
    const { tracker, core, captured } = setup();
    await tracker.init();
    await tracker.setEnabled(false);
    await tracker.track("page_view", { page: "image" });
    await tracker.setEnabled(true);
    await tracker.track("page_view", { page: "volume" });
    expect(core.resetIdentity).toHaveBeenCalledOnce();
    expect(core.getConfig).toHaveBeenCalledOnce();
    expect(captured).toEqual([["page_view", { page: "volume" }]]);
  });

  it("a failed start leaves it unstarted for the page's life", async () => {
    const { tracker, core } = setup({ failConfig: true });
    await tracker.init();
    await tracker.init();
    expect(tracker.isReady()).toBe(false);
    expect(core.getConfig).toHaveBeenCalledOnce();
  });
});

it.each([
  ["/", "dashboard"],
  ["/container", "container"],
  ["/k8s/pod", "k8s"],
  ["/k8s/helm/releases", "k8s"],
])("the page of %s is %s", (path, page) => expect(pageOf(path)).toBe(page));
