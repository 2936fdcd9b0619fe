import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LogEntry } from "../../commands/logs";
import { installDomShims } from "../../test/dom";
import { installFakeCore, type FakeCore } from "../../test/fake-core";
import { itemOf, LogBuffer, systemItem } from "./log-buffer";
import { LineView } from "./line-view";
import { compileFilter, highlightParts, matches, tailOf, type CompiledFilter } from "./log-filter";

installDomShims();
beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
afterEach(cleanup);

const entry = (n: number, at = `2024-05-01T10:00:${String(n % 60).padStart(2, "0")}.000+00:00`, stream: "stdout" | "stderr" = "stdout"): LogEntry => ({
  id: `c-${n}`,
  timestamp: at,
  stream,
  message: `line ${n}`,
});

describe("log rules", () => {
  it("keeps the newest 10000 lines and moves the oldest time with them", () => {
    const b = new LogBuffer(3);
    expect(b.push([1, 2].map((n) => itemOf(entry(n))))).toBe(0);
    expect(b.push([3, 4, 5].map((n) => itemOf(entry(n))))).toBe(2);
    expect(b.toArray().map((i) => i.id)).toEqual(["c-3", "c-4", "c-5"]);
    expect(b.oldest()).toBe(entry(3).timestamp);
    // A history page goes in front, sorted, and a full buffer cuts it off again.
    b.prepend([itemOf(entry(2)), itemOf(entry(1))]);
    expect(b.toArray().map((i) => i.id)).toEqual(["c-3", "c-4", "c-5"]);
    const roomy = new LogBuffer(5);
    roomy.push([itemOf(entry(5))]);
    roomy.prepend([itemOf(entry(4)), itemOf(entry(2))]);
    expect(roomy.toArray().map((i) => i.id)).toEqual(["c-2", "c-4", "c-5"]);
    expect(itemOf({ ...entry(1), timestamp: "not a time" }, 42).timestampMs).toBe(42);
    expect(systemItem("x", 7)).toMatchObject({ id: "system-7", kind: "system", message: "x" });
  });

  it("keeps a stream's entries as they came, system notes apart, and holds no text of a cleared line", () => {
    const b = new LogBuffer(3);
    expect(b.pushEntries([entry(1), entry(2, "not a time", "stderr")], 42)).toBe(0);
    b.push([systemItem("note", 7)]);
    expect(b.pushEntries([entry(4)], 42)).toBe(1);
    expect(b.toArray()).toEqual([
      { id: "c-2", kind: "log", timestamp: "not a time", timestampMs: 42, stream: "stderr", message: "line 2" },
      systemItem("note", 7),
      itemOf(entry(4)),
    ]);
    expect([b.first, b.next, b.size]).toEqual([1, 4, 3]);
    b.clear();
    expect([b.size, b.oldest(), b.toArray()]).toEqual([0, null, []]);
    b.pushEntries([entry(9)]);
    expect(b.item(b.first).message).toBe("line 9");
  });

  // The shown lines (newest first) kept up to date batch by batch over a buffer that turns over.
  const shown = (b: LogBuffer, v: LineView, f: CompiledFilter) => {
    v.sync(f);
    return Array.from({ length: v.length }, (_, i) => b.message(v.seqAt(i)));
  };
  it.each([
    ["no filter: every held line", "", ["line 14", "line 12", "line 11", "line 6"]],
    ["a keyword: the held matches only", "line 1", ["line 14", "line 12", "line 11"]],
    ["a keyword whose matches have all left", "3", []],
    ["a broken expression filters nothing", "(", ["line 14", "line 12", "line 11", "line 6"]],
  ])("the view after the buffer turned over, %s", (_, keyword, expected) => {
    const b = new LogBuffer(4);
    const v = new LineView(b);
    const f = compileFilter({ keyword, caseSensitive: false, useRegex: keyword === "(" });
    // Synced between batches, as the viewer draws: lines that left the buffer leave the view.
    for (const batch of [[1, 2, 3], [4, 13], [5, 6, 11, 12, 14]]) {
      b.pushEntries(batch.map((n) => entry(n)));
      shown(b, v, f);
    }
    expect(shown(b, v, f)).toEqual(expected);
    expect(v.seqs().map((s) => b.message(s))).toEqual([...expected].reverse());
  });

  it("a new filter or a cleared buffer tests the held lines again; lines gone leave the kept numbers", () => {
    const b = new LogBuffer(3000);
    const v = new LineView(b);
    const even = compileFilter({ keyword: "[02468]$", caseSensitive: false, useRegex: true });
    for (let n = 0; n < 9000; n += 100) {
      b.pushEntries(Array.from({ length: 100 }, (_, i) => entry(n + i)));
      v.sync(even);
    }
    expect(v.length).toBe(1500);
    expect(b.message(v.seqAt(0))).toBe("line 8998");
    expect(b.message(v.seqAt(1499))).toBe("line 6000");
    const nines = compileFilter({ keyword: "99", caseSensitive: false, useRegex: false });
    // x99 and 99x from 6000 to 8999, each of 6999, 7999 and 8999 once.
    expect(shown(b, v, nines)).toHaveLength(30 + 30 - 3);
    b.clear();
    b.pushEntries([entry(99)]);
    expect(shown(b, v, nines)).toEqual(["line 99"]);
  });

  // A page back is cut at the oldest line's own instant: lines of one burst share a millisecond.
  it.each([
    ["to the nanosecond within one millisecond", ["2024-05-01T10:00:05.123456789Z", "2024-05-01T10:00:05.1234567Z"], "2024-05-01T10:00:05.1234567Z"],
    ["a shorter fraction is the earlier", ["2024-05-01T10:00:05.1235Z", "2024-05-01T10:00:05.123Z"], "2024-05-01T10:00:05.123Z"],
    ["with an offset, as written", ["2024-05-01T12:00:06+02:00", "2024-05-01T12:00:05.5+02:00"], "2024-05-01T12:00:05.5+02:00"],
    ["a time that does not read: the time it arrived", ["not a time"], new Date(42).toISOString()],
  ])("the oldest line's time %s", (_, times, oldest) => {
    const b = new LogBuffer(5);
    b.push(times.map((t, i) => itemOf(entry(i, t), 42)));
    expect(b.oldest()).toBe(oldest);
  });

  it.each([
    ["error", false, false, "An ERROR", true],
    ["error", true, false, "An ERROR", false],
    ["^get", false, true, "GET /", true],
    ["^get", true, true, "GET /", false],
    ["(", false, true, "anything", true],
    ["", false, false, "anything", true],
  ])("keyword %j (case %s, regex %s) on %j keeps it: %s", (keyword, caseSensitive, useRegex, message, kept) =>
    expect(matches(compileFilter({ keyword, caseSensitive, useRegex }), message)).toBe(kept),
  );

  it("an expression that does not compile is reported and highlights nothing", () => {
    const f = compileFilter({ keyword: "(", caseSensitive: false, useRegex: true });
    expect(f.kind).toBe("invalid");
    expect(highlightParts(f, "a(b")).toEqual([{ text: "a(b", hit: false }]);
  });

  it("highlights every match", () => {
    const parts = (k: string, m: string, useRegex = false) => highlightParts(compileFilter({ keyword: k, caseSensitive: false, useRegex }), m);
    expect(parts("ab", "xAbyab")).toEqual([
      { text: "x", hit: false },
      { text: "Ab", hit: true },
      { text: "y", hit: false },
      { text: "ab", hit: true },
    ]);
    expect(parts("\\d+", "a12b3", true).filter((p) => p.hit).map((p) => p.text)).toEqual(["12", "3"]);
    expect(parts("x*", "abc", true)).toEqual([{ text: "abc", hit: false }]);
  });

  it.each([
    ["1e3", "1000", null],
    ["12.7", "12", null],
    ["0", "200", "invalid"],
    ["", "200", "invalid"],
    ["abc", "200", "invalid"],
    ["20000", "10000", "max"],
  ])("the lines value %j gives %s", (text, tail, notice) => expect(tailOf(text)).toEqual([tail, notice]));
});

describe("logs page", () => {
  let core: FakeCore;

  async function renderPage(answers: Record<string, (a?: any) => unknown>) {
    vi.resetModules();
    core = installFakeCore({ set_log_level: () => null, handle_logs: () => null, stop_logs: () => null, ...answers });
    (await import("../../i18n")).initI18n();
    const settings = await import("../../stores/settings-store");
    await settings.loadSettings();
    settings.useSettingsStore.setState({ lastSelectedContainerId: "abcdef0123456789" });
    const { Toaster } = await import("sonner");
    const { default: LogsPage } = await import("../../pages/logs/logs-page");
    const { TooltipProvider } = await import("../ui/tooltip");
    render(
      <TooltipProvider>
        <LogsPage />
        <Toaster />
      </TooltipProvider>,
    );
    return settings;
  }
  const send = (n: number, entries: LogEntry[], index = 0) => {
    const id = Number((core.argsOf("handle_logs")[n].channel as string).split(":")[1]);
    act(() => core.deliver(id, { index, message: { entries, is_throttled: false } }));
  };
  const messages = () => Array.from(document.querySelectorAll("[data-kind]")).map((e) => e.textContent ?? "");

  it("follows the last 200 lines, newest on top, and pauses and resumes without losing lines", async () => {
    await renderPage({});
    await waitFor(() => expect(core.argsOf("handle_logs")).toHaveLength(1));
    expect(core.argsOf("handle_logs")[0]).toMatchObject({ containerId: "abcdef0123456789", option: { tail: "200", follow: true, timestamps: true } });
    expect(screen.getByText("Connecting...")).toBeTruthy();
    send(0, [entry(1), entry(2, undefined, "stderr")]);
    await waitFor(() => expect(messages()).toHaveLength(2));
    expect(messages()[0]).toContain("line 2");
    expect(screen.queryByText("Connecting...")).toBeNull();
    expect(screen.queryByText("Load More")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: /Pause/ }));
    await waitFor(() => expect(core.argsOf("stop_logs")).toEqual([{ id: "abcdef0123456789" }]));
    fireEvent.click(screen.getByRole("button", { name: /Follow/ }));
    await waitFor(() => expect(core.argsOf("handle_logs")).toHaveLength(2));
    const resumed = core.argsOf("handle_logs")[1].option;
    expect(resumed.follow).toBe(true);
    expect(Date.now() - Date.parse(resumed.since)).toBeLessThan(5000);
    expect(messages()[0]).toContain("Skipped logs while paused");
    expect(messages()).toHaveLength(3);
  });

  it("scrolled away from the newest line, keeps the lines in view and counts the new ones; back at the top it follows", async () => {
    await renderPage({});
    await waitFor(() => expect(core.argsOf("handle_logs")).toHaveLength(1));
    send(0, Array.from({ length: 100 }, (_, i) => entry(i)));
    await waitFor(() => expect(messages()[0]).toContain("line 99"));
    const box = screen.getByTestId("log-lines");
    box.scrollTop = 400;
    fireEvent.scroll(box);
    send(0, [entry(100), entry(101)], 1);
    await waitFor(() => expect(screen.getByRole("button", { name: "New logs 2" })).toBeTruthy());
    // Two rows went in above: the reader's lines moved down by as much.
    expect(box.scrollTop).toBe(440);
    send(0, Array.from({ length: 98 }, (_, i) => entry(102 + i)), 2);
    await waitFor(() => expect(screen.getByRole("button", { name: "New logs 99+" })).toBeTruthy());
    fireEvent.click(screen.getByRole("button", { name: "New logs 99+" }));
    expect(box.scrollTop).toBe(0);
    fireEvent.scroll(box); // as a web view does after a scroll made by script
    expect(screen.queryByRole("button", { name: /New logs/ })).toBeNull();
    send(0, [entry(200)], 3);
    await waitFor(() => expect(messages()[0]).toContain("line 200"));
    expect([box.scrollTop, screen.queryByRole("button", { name: /New logs/ })]).toEqual([0, null]);
    // Shift+G goes to the oldest line, g back to the newest.
    fireEvent.keyDown(window, { key: "G", shiftKey: true });
    expect(box.scrollTop).toBe(box.scrollHeight);
    fireEvent.keyDown(window, { key: "g" });
    expect(box.scrollTop).toBe(0);
  });

  it("copies text selected in the list when the mouse lets go, and nothing without a selection", async () => {
    await renderPage({});
    await waitFor(() => expect(core.argsOf("handle_logs")).toHaveLength(1));
    send(0, [entry(1)]);
    await waitFor(() => expect(messages()).toHaveLength(1));
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText } });
    const selected = vi.spyOn(window, "getSelection");
    selected.mockReturnValue({ toString: () => "" } as Selection);
    fireEvent.mouseUp(screen.getByTestId("log-lines"));
    selected.mockReturnValue({ toString: () => "line 1" } as Selection);
    fireEvent.mouseUp(screen.getByTestId("log-lines"));
    expect(writeText.mock.calls).toEqual([["line 1"]]);
    selected.mockRestore();
    Reflect.deleteProperty(navigator, "clipboard");
  });

  it("says why a stream the engine broke off ended, after its last lines", async () => {
    await renderPage({});
    await waitFor(() => expect(core.argsOf("handle_logs")).toHaveLength(1));
    send(0, [entry(1)]);
    await waitFor(() => expect(messages()).toHaveLength(1));
    const id = Number((core.argsOf("handle_logs")[0].channel as string).split(":")[1]);
    act(() => core.deliver(id, { index: 1, message: { entries: [entry(2)], is_throttled: false, error: "log stream error: connection reset" } }));
    await waitFor(() => expect(messages()).toHaveLength(3));
    expect(messages()[0]).toContain("log stream error: connection reset");
    expect(messages()[1]).toContain("line 2");
    expect(screen.getAllByText("log stream error: connection reset").length).toBeGreaterThan(0);
  });

  it("filters after a pause in typing, counts the matches and refuses to export with a broken expression", async () => {
    await renderPage({});
    await waitFor(() => expect(core.argsOf("handle_logs")).toHaveLength(1));
    send(0, [entry(1), entry(12), entry(2)]);
    fireEvent.change(screen.getByPlaceholderText("Filter logs..."), { target: { value: "line 1" } });
    await waitFor(() => expect(messages()).toHaveLength(2));
    expect(screen.getByText("2 / 3")).toBeTruthy();
    expect(document.querySelectorAll("mark")).toHaveLength(2);

    fireEvent.click(screen.getByRole("button", { name: "Click to Enable Regex" }));
    fireEvent.change(screen.getByPlaceholderText("Filter logs..."), { target: { value: "(" } });
    await waitFor(() => expect(screen.getByPlaceholderText("Filter logs...").getAttribute("aria-invalid")).toBe("true"));
    expect(messages()).toHaveLength(3);
  });

  it("a time range replaces the stream and Load More puts older lines below", async () => {
    await renderPage({ load_more_logs: () => [entry(0, "2024-05-01T09:59:00.000+00:00")] });
    await waitFor(() => expect(core.argsOf("handle_logs")).toHaveLength(1));
    fireEvent.pointerDown(screen.getByRole("button", { name: /Time Range/ }), { button: 0, ctrlKey: false });
    fireEvent.click(await screen.findByRole("menuitem", { name: "1h" }));
    await waitFor(() => expect(core.argsOf("handle_logs")).toHaveLength(2));
    expect(core.argsOf("stop_logs")).toHaveLength(1);
    const ranged = core.argsOf("handle_logs")[1].option;
    expect(ranged.follow).toBe(false);
    expect(Math.abs(Date.now() - 3600_000 - Date.parse(ranged.since))).toBeLessThan(5000);
    send(1, [entry(5, "2024-05-01T10:00:05.000000250Z"), entry(6, "2024-05-01T10:00:05.000000900Z")]);
    const more = (await screen.findByRole("button", { name: "Load More" })) as HTMLButtonElement;
    await waitFor(() => expect(more.disabled).toBe(false));
    fireEvent.click(more);
    await waitFor(() => expect(messages()).toHaveLength(3));
    expect(core.argsOf("load_more_logs")[0]).toMatchObject({ containerId: "abcdef0123456789", olderThan: "2024-05-01T10:00:05.000000250Z", option: { follow: false, tail: "200" } });
    expect(messages()[2]).toContain("line 0");
  });

  it("a new container stops the first stream before the second starts", async () => {
    const order: string[] = [];
    const settings = await renderPage({
      handle_logs: (a?: any) => void order.push(`start ${a.containerId}`),
      stop_logs: (a?: any) => new Promise((resolve) => setTimeout(() => resolve(void order.push(`stop ${a.id}`)), 50)),
    });
    await waitFor(() => expect(order).toEqual(["start abcdef0123456789"]));
    act(() => settings.useSettingsStore.setState({ lastSelectedContainerId: "second" }));
    await waitFor(() => expect(order).toEqual(["start abcdef0123456789", "stop abcdef0123456789", "start second"]));
  });
});
