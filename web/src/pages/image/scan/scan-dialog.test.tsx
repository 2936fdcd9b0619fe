import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ScanResult, Vulnerability } from "../../../commands/trivy";
import { installDomShims } from "../../../test/dom";
import { installFakeCore, type FakeCore } from "../../../test/fake-core";

installDomShims();
beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
afterEach(cleanup);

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

describe("the scan dialog", () => {
  it("moves through the stages, holds the progress view at least 900 ms, then shows 100 % before the result", async () => {
    // The dialog's clock starts after this one: while less than 900 ms have passed since, its hold cannot be over.
    const before = Date.now();
    await renderDialog({}, { trivyDbRepository: "" });
    await waitFor(() => expect(core.argsOf("scan_image")).toHaveLength(1));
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
    send(id, { type: "Result", ...RESULT });
    expect(percentage()).toBe("94%");
    expect(screen.getByTestId("scan-task").textContent).toBe("Finalizing scan results...");
    // The result came at once: the progress view stays until 900 ms after the start. A run slowed past
    // that point by a loaded machine cannot tell a hold from none, and checks only the 100 %.
    await new Promise((r) => setTimeout(r, 500));
    if (Date.now() - before < 900) expect(percentage()).toBe("94%");
    await waitFor(() => expect(percentage()).toBe("100%"), { timeout: 3000 });
    expect(screen.getByTestId("stage-finalize").dataset.status).toBe("complete");
    expect(screen.queryByTestId("scan-result")).toBeNull();
    const result = await screen.findByTestId("scan-result", {}, { timeout: 2000 });
    expect(await screen.findByText("Scan complete")).toBeTruthy();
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
    const { onClose, reopen } = await renderDialog({}, { trivyDbRepository: "  reg:5000/db:2 " });
    await waitFor(() => expect(core.argsOf("scan_image")).toHaveLength(1));
    expect(core.argsOf("scan_image")[0].dbRepository).toBe("  reg:5000/db:2 ");
    const first = channel();
    send(first, { type: "Progress", message: "Analyzing layers" });
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(core.commands()).toContain("cancel_scan");
    expect(onClose).toHaveBeenCalled();
    await reopen("sha256:abc");
    await waitFor(() => expect(core.argsOf("scan_image")).toHaveLength(2));
    expect(percentage()).toBe("14%");
    send(first, { type: "Progress", message: "rendering the report" });
    send(first, { type: "Result", ...RESULT });
    expect(percentage()).toBe("14%");
    await new Promise((r) => setTimeout(r, 1000));
    expect(screen.queryByTestId("scan-result")).toBeNull();
    expect(screen.getAllByText("sha256:abc").length).toBeGreaterThan(0);
  });

  it.each([
    ["an error message", { type: "Error", message: "FATAL no such image" }, "FATAL no such image"],
    ["an empty error", { type: "Error", message: "" }, "Scan failed"],
  ])("shows %s in the error view; closing it does not cancel", async (_name, message, text) => {
    const { onClose } = await renderDialog();
    await waitFor(() => expect(core.argsOf("scan_image")).toHaveLength(1));
    send(channel(), message);
    const error = await screen.findByTestId("scan-error", {}, { timeout: 2000 });
    expect(within(error).getAllByText(text).length).toBeGreaterThan(0);
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(core.commands()).not.toContain("cancel_scan");
  });

  it("a refused call is an error with its message; a clean image shows no table", async () => {
    await renderDialog({ scan_image: () => { throw { type: "Other", message: "Trivy is not installed" }; } });
    expect(await screen.findByText("Trivy is not installed", {}, { timeout: 2000 })).toBeTruthy();
    cleanup();
    await renderDialog();
    await waitFor(() => expect(core.argsOf("scan_image")).toHaveLength(1));
    send(channel(), { type: "Result", target: "", vulnerabilities: [], summary: { critical: 0, high: 0, medium: 0, low: 0, unknown: 0 } });
    expect(await screen.findByText("No vulnerabilities found", {}, { timeout: 2000 })).toBeTruthy();
    expect(screen.queryByRole("table")).toBeNull();
  });

  it("renders only the rows in view and 20 beyond of a long report", async () => {
    await renderDialog();
    await waitFor(() => expect(core.argsOf("scan_image")).toHaveLength(1));
    const many = Array.from({ length: 5000 }, (_, i) => vuln(`CVE-${i}`, "LOW"));
    send(channel(), { type: "Result", target: "t", vulnerabilities: many, summary: { critical: 0, high: 0, medium: 0, low: 5000, unknown: 0 } });
    const result = await screen.findByTestId("scan-result", {}, { timeout: 2000 });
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
