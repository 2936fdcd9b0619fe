// @vitest-environment jsdom
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { installDomShims } from "./test/dom";
import { installFakePageInterface } from "./test/fake-page-interface";

// Every page a test mounts is unmounted after it, so no timer of it outlives the test file.
const roots: Root[] = [];
vi.mock("react-dom/client", async (load) => {
  const real = await load<typeof import("react-dom/client")>();
  return {
    ...real,
    createRoot: (...args: Parameters<typeof real.createRoot>) => {
      const root = real.createRoot(...args);
      roots.push(root);
      return root;
    },
  };
});
installDomShims();

beforeEach(() => {
  vi.resetModules();
  document.body.innerHTML = '<div id="root"></div>';
  delete document.documentElement.dataset.platform;
  window.__TARNOWICK_OS_PLATFORM__ = "windows";
});

afterEach(() => {
  for (const root of roots.splice(0)) root.unmount();
  window.history.replaceState(null, "", "/");
});

async function startPage(search: string) {
  const shell = installFakePageInterface({ "plugin:app|version": () => "0.3.1" });
  delete (shell.shell as Partial<typeof shell.shell>).unregisterCallback;
  window.history.replaceState(null, "", `/index.html${search}`);
  await import("./main");
  return shell;
}

it.each([
  ["?spotlight=true", "the command palette", "[cmdk-input]"],
  ["?spotlight=false", "the command palette", "[cmdk-input]"],
  ["?spotlight", "the command palette", "[cmdk-input]"],
  ["", "the main window's frame", "[data-sidebar-panel]"],
])("a page with query %j renders %s into #root", async (search, _what, mark) => {
  await startPage(search);
  const root = document.getElementById("root")!;
  // The first render loads the whole main-window graph, slow on a loaded machine.
  await vi.waitFor(() => expect(root.querySelector(mark)).not.toBeNull(), { timeout: 15000 });
  // The main window's first page loads on demand: let it render before the page goes.
  if (mark === "[data-sidebar-panel]") await vi.waitFor(() => expect(root.querySelector("h1")?.textContent).toBe("Dashboard"), { timeout: 15000 });
  // The main window's frame is not the palette, and the other way round.
  const other = mark === "[cmdk-input]" ? "[data-sidebar-panel]" : "[cmdk-input]";
  expect(root.querySelector(other)).toBeNull();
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
