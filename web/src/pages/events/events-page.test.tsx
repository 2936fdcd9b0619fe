import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { EngineEvent, EventStreamMessage } from "../../commands/events";
import { installDomShims } from "../../test/dom";
import { eventCoreAnswers } from "../../test/event-core";
import { installFakeCore, type FakeCore } from "../../test/fake-core";

installDomShims();
beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
afterEach(cleanup);

let core: FakeCore;
let app: typeof import("../../stores/app");
const store = () => app.useAppStore.getState();

const ev = (name: string, Action = "start", time = 1000, Type = "container"): EngineEvent => ({
  Type,
  Action,
  Actor: { ID: `${name}-id`, Attributes: { name, image: "busybox" } },
  time,
  timeNano: time * 1e9,
});

async function renderPage(answers: Record<string, (a?: any) => unknown> = {}) {
  vi.resetModules();
  core = installFakeCore({ ...eventCoreAnswers(), ...answers });
  (await import("../../i18n")).initI18n();
  await (await import("../../stores/settings-store")).loadSettings();
  app = await import("../../stores/app");
  const { TooltipProvider } = await import("../../components/ui/tooltip");
  const { Toaster } = await import("sonner");
  const { default: EventsPage } = await import("./events-page");
  return () =>
    render(
      <TooltipProvider>
        <EventsPage />
        <Toaster />
      </TooltipProvider>,
    );
}

function send(messages: EventStreamMessage[], n = 0) {
  const id = Number((core.argsOf("monitor_events_filtered")[n].channel as string).split(":")[1]);
  messages.forEach((message, index) => core.deliver(id, { index, message }));
}

const openMenu = (name: RegExp) => fireEvent.keyDown(screen.getByRole("button", { name }), { key: "Enter" });
const rows = () => screen.queryAllByText((_, el) => el?.hasAttribute("data-name") ?? false).map((el) => el.textContent);

describe("events page", () => {
  it("starts the monitor it needs, lists live events over stored history once each, and stops it when left", async () => {
    const stored = [ev("web", "start", 1000), ev("old", "stop", 900)];
    const mount = await renderPage({ load_historical_events: (a) => ({ events: a.options.limit === 1 ? [] : stored, totalCount: 2, hasMore: false }) });
    const view = mount();
    await waitFor(() => expect(core.argsOf("monitor_events_filtered")).toHaveLength(1));
    send([{ type: "status", data: { status: "connected" } }, { type: "event", data: ev("web", "start", 1000) }]);
    expect(await screen.findByText("Connected")).toBeTruthy();
    await waitFor(() => expect(rows()).toEqual(["web", "old"]));
    expect(screen.getByTestId("no-more")).toBeTruthy();
    expect(screen.getByTestId("counts").textContent).toContain("Total: 2");

    view.unmount();
    await waitFor(() => expect(core.commands()).toContain("stop_events"));
  });

  it("leaves a monitor that was running before alone, and a filter change reloads without narrowing the stream", async () => {
    const mount = await renderPage();
    await store().startEventMonitor();
    mount();
    await waitFor(() => expect(core.argsOf("load_historical_events").some((a) => a.options.offset === 0 && a.options.limit === 200)).toBe(true));
    expect(core.argsOf("monitor_events_filtered")).toHaveLength(1);

    await act(async () => store().setFilter({ types: ["image"] }));
    await waitFor(() => expect(core.argsOf("monitor_events_filtered")).toHaveLength(2));
    await waitFor(() => expect(core.argsOf("load_historical_events").at(-1)?.options).toMatchObject({ offset: 0, eventType: "image" }));
    expect(core.argsOf("monitor_events_filtered").map((a) => a.filter)).toEqual([{}, {}]);

    cleanup();
    await new Promise((r) => setTimeout(r, 50));
    expect(store().eventChannel).toBeDefined();
    expect(core.commands().filter((c) => c === "stop_events")).toHaveLength(1);
  });

  it("shows only what the filter keeps and counts that", async () => {
    const mount = await renderPage();
    mount();
    await waitFor(() => expect(core.argsOf("monitor_events_filtered")).toHaveLength(1));
    await act(async () => store().pushEvents([ev("web"), ev("cache", "pull", 1001, "image"), ev("db", "die", 1002)]));
    await act(async () => store().setFilter({ containers: ["DB"] }));
    await act(async () => store().pushEvents([ev("web"), ev("db", "die", 1002)]));
    await waitFor(() => expect(rows()).toEqual(["db"]));
    expect(screen.getByTestId("counts").textContent).toContain("Total: 1");
  });

  it("keeps paging while the filter hides every loaded event, until the history ends", async () => {
    const page = (offset: number) => Array.from({ length: 3 }, (_, i) => ev(`other-${offset + i}`, "start", 5000 - offset - i));
    const mount = await renderPage({
      load_historical_events: (a) =>
        a.options.limit === 1
          ? { events: [], totalCount: 0, hasMore: false }
          : { events: a.options.offset < 6 ? page(a.options.offset) : [ev("wanted", "start", 10)], totalCount: 10, hasMore: a.options.offset < 6 },
    });
    await act(async () => store().setFilter({ containers: ["wanted"] }));
    mount();
    await waitFor(() => expect(rows()).toEqual(["wanted"]));
    expect(core.argsOf("load_historical_events").map((a) => a.options.offset).filter((o) => o !== undefined)).toEqual([0, 3, 6]);
  });

  it("a failing export says why and changes nothing; a cancelled save dialog sends nothing", async () => {
    let answer: string | null = "/root/out/events.csv";
    const mount = await renderPage({
      "plugin:dialog|save": () => answer,
      export_events: () => {
        throw { type: "IoError", message: "No such file or directory (os error 2)" };
      },
    });
    mount();
    await waitFor(() => expect(core.argsOf("monitor_events_filtered")).toHaveLength(1));
    await act(async () => store().pushEvents([ev("web")]));
    await act(async () => store().setFilter({ types: ["container", "image"], since: 500 }));
    await waitFor(() => expect(core.argsOf("monitor_events_filtered")).toHaveLength(2));
    await act(async () => store().pushEvents([ev("web")]));
    const before = store().events;

    openMenu(/Export/);
    fireEvent.click(await screen.findByText("Export CSV"));
    expect(await screen.findByText("Failed to export events")).toBeTruthy();
    expect(screen.getByText("No such file or directory (os error 2)")).toBeTruthy();
    expect(core.argsOf("export_events")).toEqual([{ path: "/root/out/events.csv", format: "csv", options: { since: 500 } }]);
    expect(core.argsOf("plugin:dialog|save")[0]).toMatchObject({ filters: [{ name: "CSV Files", extensions: ["csv"] }] });
    expect(core.argsOf("plugin:dialog|save")[0].defaultPath).toMatch(/^events_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}Z\.csv$/);
    expect(store().events).toBe(before);

    answer = null;
    openMenu(/Export/);
    fireEvent.click(await screen.findByText("Export JSON"));
    await waitFor(() => expect(core.argsOf("plugin:dialog|save")).toHaveLength(2));
    expect(core.argsOf("export_events")).toHaveLength(1);
  });

  it("clearing the storage keeps its dialog open on failure and closes it on success", async () => {
    let fail = true;
    const mount = await renderPage({
      clear_event_storage: () => {
        if (fail) throw { type: "IoError", message: "Permission denied (os error 13)" };
        return null;
      },
    });
    mount();
    await waitFor(() => expect(store().storageStats).not.toBeNull());
    openMenu(/Storage/);
    expect((await screen.findByTestId("storage-summary")).textContent).toBe("2 KB (7 events)");
    fireEvent.click(screen.getByText("Clear Storage"));
    const dialog = await screen.findByRole("alertdialog");
    fireEvent.click(within(dialog).getByRole("button", { name: "Clear Storage" }));
    expect(await screen.findByText("Failed to clear storage")).toBeTruthy();
    expect(screen.getByText("Permission denied (os error 13)")).toBeTruthy();
    expect(screen.getByRole("alertdialog")).toBeTruthy();

    fail = false;
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Clear Storage" }));
    expect(await screen.findByText("Event storage cleared")).toBeTruthy();
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
  });

  it("P pauses and resumes, except while typing in the search box", async () => {
    const mount = await renderPage();
    mount();
    fireEvent.keyDown(window, { key: "p" });
    expect(store().paused).toBe(true);
    fireEvent.keyDown(screen.getByPlaceholderText("Search events..."), { key: "p" });
    expect(store().paused).toBe(true);
    fireEvent.keyDown(window, { key: "P" });
    expect(store().paused).toBe(false);
  });
});
