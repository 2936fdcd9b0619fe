import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ScanResult, Vulnerability } from "../../../commands/trivy";
import { installDomShims } from "../../../test/dom";
import { installFakeCore, type FakeCore } from "../../../test/fake-core";

installDomShims();
beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

let core: FakeCore;
const sent = new Map<number, number>();

const vuln = (id: string, severity: string, extra: Partial<Vulnerability> = {}): Vulnerability => ({
  id,
  severity,
  pkg_name: "busybox",
  installed_version: "1.35.0",
  fixed_version: null,
  title: null,
  description: "not shown",
  primary_url: null,
  ...extra,
});

const RESULT: ScanResult = {
  target: "alpine:latest (busybox 1.35.0)",
  vulnerabilities: [
    vuln("CVE-L", "LOW", { fixed_version: "1.36.0", title: "a low one" }),
    vuln("CVE-X", "NEGLIGIBLE"),
    vuln("CVE-C", "critical", { primary_url: "https://avd.example/cve-c" }),
    vuln("CVE-H", "HIGH"),
  ],
  summary: { critical: 1, high: 1, medium: 0, low: 1, unknown: 1 },
};

async function renderDialog(answers: Record<string, (a?: any) => unknown> = {}, stored: Record<string, unknown> = {}) {
  vi.resetModules();
  sent.clear();
  core = installFakeCore({ scan_image: () => null, cancel_scan: () => null, "plugin:opener|open_url": () => null, ...answers });
  core.store.set("persist", stored);
  (await import("../../../i18n")).initI18n();
  await (await import("../../../stores/settings-store")).loadSettings();
  const { Toaster } = await import("sonner");
  const { ScanDialog } = await import("./scan-dialog");
  const onClose = vi.fn();
  const view = (open: boolean, image = "alpine:latest") => (
    <>
      <ScanDialog open={open} image={image} onClose={onClose} />
      <Toaster />
    </>
  );
  const { rerender } = render(view(true));
  return { onClose, reopen: async (image?: string) => { rerender(view(false)); rerender(view(true, image)); } };
}

const channel = (call = -1) => Number(String(core.argsOf("scan_image").at(call)!.channel).replace("__CHANNEL__:", ""));
function send(id: number, message: object) {
  const index = sent.get(id) ?? 0;
  sent.set(id, index + 1);
  act(() => core.deliver(id, { index, message }));
}
const percentage = () => screen.getByTestId("scan-percentage").textContent;
// The dialog's own clock: its hold and its delays pass only when a test moves it, so a loaded machine
// cannot race them against a wait's limit. The testing library's waits end on a timer of this clock,
// so while it is held a test asks for what is there at once, and gives the clock back before it waits.
const holdClock = () => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const HOLD_MS = 900;
const RESULT_DELAY_MS = 320;

describe("the scan dialog", () => {
  it("moves through the stages, holds the progress view 900 ms from the start, then shows 100 % before the result", async () => {
    holdClock();
    await renderDialog({}, { trivyDbRepository: "" });
    expect(core.argsOf("scan_image")).toHaveLength(1);
    expect(core.argsOf("scan_image")[0]).toMatchObject({ image: "alpine:latest", dbRepository: null });
    const id = channel();
    send(id, { type: "Scanning" });
    expect(percentage()).toBe("14%");
    expect(screen.getByTestId("scan-task").textContent).toBe("Initializing scan environment...");
    send(id, { type: "Progress", message: "Downloading DB" });
    expect(percentage()).toBe("48%");
    expect(screen.getByTestId("stage-database").dataset.status).toBe("active");
    expect(screen.getByTestId("stage-prepare").dataset.status).toBe("complete");
    send(id, { type: "Progress", message: "Detected OS" });
    expect(screen.getByTestId("stage-analyze").dataset.status).toBe("active");
    await advance(400);
    send(id, { type: "Result", ...RESULT });
    expect(percentage()).toBe("94%");
    expect(screen.getByTestId("scan-task").textContent).toBe("Finalizing scan results...");
    // The result came 400 ms after the start: the progress view stays until 900 ms after it.
    await advance(HOLD_MS - 400 - 1);
    expect(percentage()).toBe("94%");
    await advance(1);
    expect(percentage()).toBe("100%");
    expect(screen.getByTestId("stage-finalize").dataset.status).toBe("complete");
    await advance(RESULT_DELAY_MS - 1);
    expect(screen.queryByTestId("scan-result")).toBeNull();
    await advance(1);
    const result = screen.getByTestId("scan-result");
    // The toast library shows it a few turns of its own later.
    await advance(100);
    expect(screen.getByText("Scan complete")).toBeTruthy();
    vi.useRealTimers();
    expect(within(screen.getByTestId("tile-critical")).getByText("1")).toBeTruthy();
    // By rank, the unknown severity last; the count line follows the filter.
    const ids = () => within(result).getAllByRole("row").slice(1).map((r) => within(r).getAllByRole("cell")[0].textContent);
    expect(ids()).toEqual(["CVE-C", "CVE-H", "CVE-L", "CVE-X"]);
    expect(screen.getByTestId("scan-count").textContent).toBe("4 Vulnerabilities");
    expect(screen.getByText("critical").className).toContain("bg-red-600");
    expect(screen.getByText("a low one").getAttribute("title")).toBe("a low one");
    expect(screen.queryByText("not shown")).toBeNull();
    await userEvent.click(screen.getByText("CVE-C"));
    expect(core.argsOf("plugin:opener|open_url")).toEqual([{ url: "https://avd.example/cve-c" }]);
    await userEvent.click(screen.getByRole("combobox", { name: "Filter by severity" }));
    await userEvent.click(await screen.findByRole("option", { name: "Critical" }));
    expect(ids()).toEqual(["CVE-C"]);
    expect(screen.getByTestId("scan-count").textContent).toBe("1 Vulnerabilities");
  });

  it("closing while scanning cancels; messages of the cancelled scan change nothing after a reopening", async () => {
    holdClock();
    const { onClose, reopen } = await renderDialog({}, { trivyDbRepository: "  reg:5000/db:2 " });
    expect(core.argsOf("scan_image")).toHaveLength(1);
    expect(core.argsOf("scan_image")[0].dbRepository).toBe("  reg:5000/db:2 ");
    const first = channel();
    send(first, { type: "Progress", message: "Analyzing layers" });
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(core.commands()).toContain("cancel_scan");
    expect(onClose).toHaveBeenCalled();
    await reopen("sha256:abc");
    expect(core.argsOf("scan_image")).toHaveLength(2);
    expect(percentage()).toBe("14%");
    send(first, { type: "Progress", message: "rendering the report" });
    send(first, { type: "Result", ...RESULT });
    expect(percentage()).toBe("14%");
    // Past every delay a result of the current scan would take.
    await advance(HOLD_MS + RESULT_DELAY_MS + 1000);
    expect(percentage()).toBe("14%");
    expect(screen.queryByTestId("scan-result")).toBeNull();
    expect(screen.getAllByText("sha256:abc").length).toBeGreaterThan(0);
  });

  it.each([
    ["an error message", { type: "Error", message: "FATAL no such image" }, "FATAL no such image"],
    ["an empty error", { type: "Error", message: "" }, "Scan failed"],
  ])("shows %s in the error view; closing it does not cancel", async (_name, message, text) => {
    holdClock();
    const { onClose } = await renderDialog();
    send(channel(), message);
    await advance(HOLD_MS - 1);
    expect(screen.queryByTestId("scan-error")).toBeNull();
    await advance(1);
    const error = screen.getByTestId("scan-error");
    expect(within(error).getAllByText(text).length).toBeGreaterThan(0);
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    expect(onClose).toHaveBeenCalled();
    expect(core.commands()).not.toContain("cancel_scan");
  });

  it("a refused call is an error with its message; a clean image shows no table", async () => {
    holdClock();
    await renderDialog({ scan_image: () => { throw { type: "Other", message: "Trivy is not installed" }; } });
    await advance(HOLD_MS);
    expect(screen.getByText("Trivy is not installed")).toBeTruthy();
    cleanup();
    await renderDialog();
    send(channel(), { type: "Result", target: "", vulnerabilities: [], summary: { critical: 0, high: 0, medium: 0, low: 0, unknown: 0 } });
    await advance(HOLD_MS + RESULT_DELAY_MS);
    expect(screen.getByText("No vulnerabilities found")).toBeTruthy();
    expect(screen.queryByRole("table")).toBeNull();
  });

  it("renders only the rows in view and 20 beyond of a long report", async () => {
    holdClock();
    await renderDialog();
    const many = Array.from({ length: 5000 }, (_, i) => vuln(`CVE-${i}`, "LOW"));
    send(channel(), { type: "Result", target: "t", vulnerabilities: many, summary: { critical: 0, high: 0, medium: 0, low: 5000, unknown: 0 } });
    await advance(HOLD_MS + RESULT_DELAY_MS);
    const result = screen.getByTestId("scan-result");
    expect(screen.getByTestId("scan-count").textContent).toBe("5000 Vulnerabilities");
    const rows = within(result).getAllByRole("row").length - 1;
    expect(rows).toBeGreaterThan(10);
    expect(rows).toBeLessThan(60);
  });
});

describe("the Scan item of the Images page", () => {
  const image = { Id: `sha256:${"d".repeat(64)}`, RepoTags: ["alpine:latest"], Size: 1, Created: 1, Labels: {} };

  async function renderImages(answers: Record<string, (a?: any) => unknown>) {
    vi.resetModules();
    sent.clear();
    window.__TARNOWICK_OS_PLATFORM__ = "linux";
    core = installFakeCore({ set_log_level: () => null, update_global_shortcut: () => null, list_image: () => [image], scan_image: () => null, cancel_scan: () => null, ...answers });
    (await import("../../../i18n")).initI18n();
    await (await import("../../../stores/settings-store")).loadSettings();
    const { useAppStore } = await import("../../../stores/app");
    await useAppStore.getState().fetchImages();
    const { MainApp, createAppRouter } = await import("../../../app/main-app");
    render(<MainApp router={createAppRouter("/image")} />);
    await screen.findByRole("heading", { level: 1, name: "Images" }, { timeout: 10000 });
    await userEvent.click(await screen.findByRole("button", { name: "open image actions menu" }));
    await userEvent.click(within(await screen.findByRole("menu")).getByText("Scan"));
  }

  it("installs the missing scanner with a bar that never goes back, then scans", async () => {
    let resolve!: (v: null) => void;
    await renderImages({
      get_trivy_status: () => ({ installed: false, current_version: null, latest_version: "1", has_update: false, install_path: null }),
      install_trivy: () => new Promise((r) => (resolve = r)),
    });
    const dialog = await screen.findByRole("dialog", { name: "Install Trivy" });
    expect(within(dialog).getByText("Security scanning requires Trivy. Click to download.")).toBeTruthy();
    await userEvent.click(within(dialog).getByRole("button", { name: "Install Trivy" }));
    expect(within(dialog).getByRole("button", { name: "Cancel" })).toHaveProperty("disabled", true);
    const id = Number(String(core.argsOf("install_trivy")[0].channel).replace("__CHANNEL__:", ""));
    send(id, { stage: "downloading", bytes_downloaded: 50 * 1_048_576, total_bytes: 100 * 1_048_576 });
    expect(within(dialog).getByRole("progressbar").getAttribute("aria-valuenow")).toBe("46");
    expect(within(dialog).getByText("50MB / 100MB")).toBeTruthy();
    send(id, { stage: "verifying", bytes_downloaded: 1, total_bytes: 1 });
    send(id, { stage: "bogus", bytes_downloaded: 0, total_bytes: 1 });
    expect(within(dialog).getByRole("progressbar").getAttribute("aria-valuenow")).toBe("88");
    expect(within(dialog).getByText("bogus")).toBeTruthy();
    await act(async () => resolve(null));
    expect(await screen.findByRole("dialog", { name: "Scan Result" })).toBeTruthy();
    await waitFor(() => expect(core.argsOf("scan_image")).toEqual([expect.objectContaining({ image: "alpine:latest" })]));
  });

  it("says why when the status cannot be read, and opens nothing", async () => {
    await renderImages({ get_trivy_status: () => { throw { type: "Other", message: "no data folder" }; } });
    expect(await screen.findByText("Failed to check Trivy status: no data folder")).toBeTruthy();
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
