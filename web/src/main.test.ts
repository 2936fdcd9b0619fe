import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { installFakePageInterface } from "./test/fake-page-interface";

beforeEach(() => {
  vi.resetModules();
  document.body.innerHTML = '<div id="root"></div>';
  delete document.documentElement.dataset.platform;
  window.__TARNOWICK_OS_PLATFORM__ = "windows";
});

afterEach(() => window.history.replaceState(null, "", "/"));

async function startPage(search: string) {
  const shell = installFakePageInterface({ "plugin:app|version": () => "0.3.1" });
  delete (shell.shell as Partial<typeof shell.shell>).unregisterCallback;
  window.history.replaceState(null, "", `/index.html${search}`);
  await import("./main");
  return shell;
}

it.each([
  ["?spotlight=true", "Command Palette"],
  ["?spotlight=false", "Command Palette"],
  ["?spotlight", "Command Palette"],
  ["", "Dashboard"],
])("a page with query %j renders %j into #root", async (search, text) => {
  await startPage(search);
  const root = document.getElementById("root")!;
  await vi.waitFor(() => expect(root.textContent).toContain(text), { timeout: 5000 });
  // The main window's first page loads on demand: let it render before the page goes.
  if (text === "Dashboard") await vi.waitFor(() => expect(root.querySelector("h1")?.textContent).toBe(text), { timeout: 10000 });
  // The main window's frame is not the palette, and the other way round.
  expect(root.textContent?.includes("Command Palette")).toBe(text === "Command Palette");
});

it("marks the platform and completes the page interface before the bundle mounts", async () => {
  const atMount: { platform?: string; unregister?: string }[] = [];
  vi.doMock("./app/main-app", () => ({
    mount: () =>
      atMount.push({
        platform: document.documentElement.dataset.platform,
        unregister: typeof window.__TARNOWICK_INTERNALS__?.unregisterCallback,
      }),
  }));
  await startPage("");
  await vi.waitFor(() => expect(atMount).toEqual([{ platform: "windows", unregister: "function" }]));
  vi.doUnmock("./app/main-app");
});

it("starts the translations and offers the bridge to end-to-end tests", async () => {
  await startPage("?spotlight=true");
  const { i18n } = await import("./i18n");
  expect(i18n.isInitialized).toBe(true);
  expect(i18n.t("common.retry")).toBe("Retry");

  const bridge = window.__TARNOWICK_BRIDGE__!;
  expect(JSON.stringify({ c: new bridge.Channel() })).toMatch(/^\{"c":"__CHANNEL__:\d+"\}$/);
  await expect(bridge.invoke("plugin:app|version")).resolves.toBe("0.3.1");
});
