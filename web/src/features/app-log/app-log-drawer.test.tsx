import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeCore, type FakeCore } from "../../test/fake-core";
import { installDomShims } from "../../test/dom";

installDomShims();
let core: FakeCore;

async function openDrawer(answers: Record<string, (a?: any) => unknown> = {}) {
  vi.resetModules();
  core = installFakeCore({ set_log_level: () => null, ...answers });
  (await import("../../i18n")).initI18n();
  const settings = await import("../../stores/settings-store");
  await settings.loadSettings();
  const { useAppStore } = await import("../../stores/app");
  const { AppLogDrawer } = await import("./app-log-drawer");
  const { TooltipProvider } = await import("../../components/ui/tooltip");
  render(
    <TooltipProvider>
      <AppLogDrawer />
    </TooltipProvider>,
  );
  await vi.waitFor(() => expect(core.listening("log://log")).toBe(true));
  return { useAppStore, settings };
}

// The panel is fetched the first time the drawer opens.
async function showPanel(useAppStore: { getState(): { openAppLog(): void } }) {
  act(() => useAppStore.getState().openAppLog());
  // A loaded machine may take a while to fetch the chunk.
  await screen.findByRole("dialog", {}, { timeout: 15000 });
}

const log = (level: number, message: string) => act(() => core.emit("log://log", { level, message }));
const rows = () => Array.from(document.querySelectorAll("[data-log-row]")).map((r) => r.textContent?.replace(/^\d\d:\d\d:\d\d/, ""));
const drawer = () => within(screen.getByRole("dialog"));

beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
afterEach(cleanup);

describe("the app log drawer", () => {
  it("keeps records that arrive while closed and shows them newest first, cleaned", async () => {
    const { useAppStore } = await openDrawer();
    log(3, "[2024-05-01][13:02:03][INFO][tarnowick_lib::commands::logs] \u001b[32mready\u001b[0m");
    log(5, "[2024-05-01][13:02:04][ERROR][tarnowick_lib::state] lost the engine");
    log(7, "odd level");
    await showPanel(useAppStore);
    expect(drawer().getAllByText("App Log").length).toBeGreaterThan(0);
    await vi.waitFor(() => expect(rows()).toEqual(["ERRORlost the engine", "INFOready"]));
    expect(drawer().getByText("Total: 3")).toBeTruthy();
    expect(drawer().getByText("E: 1")).toBeTruthy();
    expect(useAppStore.getState().appLogs[0].message).toBe("[2024-05-01][13:02:03][INFO][tarnowick_lib::commands::logs] ready");
  });

  it("a burst of records reaches the list in one change, in arrival order", async () => {
    const { useAppStore } = await openDrawer();
    let changes = 0;
    const stop = useAppStore.subscribe((state, before) => {
      if (state.appLogs !== before.appLogs) changes++;
    });
    act(() => {
      for (let i = 0; i < 300; i++) core.emit("log://log", { level: 3, message: `line ${i}` });
    });
    await vi.waitFor(() => expect(useAppStore.getState().appLogs).toHaveLength(300));
    stop();
    expect(changes).toBe(1);
    const logs = useAppStore.getState().appLogs;
    expect([logs[0].message, logs[299].message, logs[299].id - logs[0].id]).toEqual(["line 0", "line 299", 299]);
  });

  it("filters by level and by text, and All toggles every level", async () => {
    const { useAppStore } = await openDrawer();
    log(5, "request Timeout on /containers");
    log(3, "timeout is fine here");
    log(5, "disk full");
    await showPanel(useAppStore);
    await vi.waitFor(() => expect(rows()).toHaveLength(3));
    for (const level of ["Trace", "Debug", "Info", "Warn"]) fireEvent.click(drawer().getByRole("button", { name: level }));
    fireEvent.change(drawer().getByPlaceholderText("Search logs..."), { target: { value: "timeout" } });
    // The search applies 300 ms after typing stops.
    expect(rows()).toHaveLength(2);
    await vi.waitFor(() => expect(rows()).toEqual(["ERRORrequest Timeout on /containers"]));
    expect(drawer().getByText("Total: 3")).toBeTruthy();
    fireEvent.click(drawer().getByRole("button", { name: "All" }));
    expect(rows()).toHaveLength(2);
    fireEvent.click(drawer().getByRole("button", { name: "All" }));
    expect(rows()).toEqual([]);
    expect(drawer().getByText("No logs")).toBeTruthy();
  });

  it("closing and reopening keeps the search and the shown levels", async () => {
    const { useAppStore } = await openDrawer();
    log(5, "disk full");
    await showPanel(useAppStore);
    fireEvent.click(drawer().getByRole("button", { name: "Info" }));
    fireEvent.change(drawer().getByPlaceholderText("Search logs..."), { target: { value: "disk" } });
    act(() => useAppStore.getState().closeAppLog());
    await vi.waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await showPanel(useAppStore);
    expect((drawer().getByPlaceholderText("Search logs...") as HTMLInputElement).value).toBe("disk");
    expect(drawer().getByRole("button", { name: "All" }).className).not.toBe(drawer().getByRole("button", { name: "Error" }).className);
  });

  it("exports the shown entries oldest first to the file the user chose", async () => {
    const { useAppStore } = await openDrawer({
      "plugin:dialog|save": () => "/home/me/app.log",
      "plugin:fs|write_text_file": () => null,
    });
    log(3, "first");
    log(4, "second");
    await showPanel(useAppStore);
    // A burst of records reaches the list together, a moment after it arrives.
    await vi.waitFor(() => expect(rows()).toHaveLength(2));
    fireEvent.click(drawer().getByRole("button", { name: "Export Logs" }));
    await vi.waitFor(() => expect(core.argsOf("plugin:fs|write_text_file")).toHaveLength(1));
    const [dialogArgs] = core.argsOf("plugin:dialog|save");
    expect(dialogArgs.defaultPath).toMatch(/^app-log_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}Z\.log$/);
    expect(dialogArgs.filters).toEqual([{ name: "Log Files", extensions: ["log", "txt"] }]);
    const [{ path, data }] = core.argsOf("plugin:fs|write_text_file");
    expect(path).toBe("/home/me/app.log");
    expect(data).toMatch(/^\[\d{4}-\d\d-\d\dT[\d:.]+Z\] \[INFO\] first\n\[[^\]]+\] \[WARN\] second$/);
  });

  it("a cancelled save dialog writes nothing", async () => {
    const { useAppStore } = await openDrawer({ "plugin:dialog|save": () => null });
    log(3, "x");
    await showPanel(useAppStore);
    await vi.waitFor(() => expect(rows()).toHaveLength(1));
    fireEvent.click(drawer().getByRole("button", { name: "Export Logs" }));
    await vi.waitFor(() => expect(core.argsOf("plugin:dialog|save")).toHaveLength(1));
    expect(core.argsOf("plugin:fs|write_text_file")).toEqual([]);
  });

  it("the level select sends the new level to the core and stores it", async () => {
    const { useAppStore, settings } = await openDrawer();
    await showPanel(useAppStore);
    act(() => settings.useSettingsStore.getState().setLogLevel("trace"));
    expect(core.argsOf("set_log_level").at(-1)).toEqual({ level: "trace" });
    expect(drawer().getByRole("combobox", { name: "Log Level" }).textContent).toBe("Trace");
  });
});
