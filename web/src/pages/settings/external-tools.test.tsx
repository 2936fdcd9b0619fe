import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { TrivyStatus } from "../../commands/trivy";
import { installDomShims } from "../../test/dom";
import { installFakeCore, type FakeCore } from "../../test/fake-core";

installDomShims();
beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
afterEach(cleanup);

let core: FakeCore;
let settings: typeof import("../../stores/settings-store");

const installed = (extra: Partial<TrivyStatus> = {}): TrivyStatus => ({
  installed: true,
  current_version: "0.58.1",
  latest_version: "0.58.1",
  has_update: false,
  install_path: "/data/trivy/trivy",
  ...extra,
});
const missing: TrivyStatus = { installed: false, current_version: null, latest_version: "0.58.1", has_update: false, install_path: null };

/** A command answer the test settles by hand. */
function pending<T = unknown>() {
  let settle!: { resolve(v: T): void; reject(e: unknown): void };
  const promise = new Promise<T>((resolve, reject) => (settle = { resolve, reject }));
  return { promise, ...settle };
}

async function renderSection(answers: Record<string, (a?: any) => unknown>, stored: Record<string, unknown> = {}) {
  vi.resetModules();
  core = installFakeCore(answers);
  core.store.set("persist", stored);
  (await import("../../i18n")).initI18n();
  settings = await import("../../stores/settings-store");
  await settings.loadSettings();
  const { Toaster } = await import("sonner");
  const { ExternalToolsSection } = await import("./external-tools-section");
  render(
    <>
      <ExternalToolsSection />
      <Toaster />
    </>,
  );
}

const channelOf = (cmd: string) => Number(String(core.argsOf(cmd).at(-1)!.channel).replace("__CHANNEL__:", ""));
const title = () => screen.getByTestId("trivy-title");

describe("the External Tools section", () => {
  it("installs with each progress message shown, then shows the new status", async () => {
    const install = pending();
    let status = missing;
    await renderSection({ get_trivy_status: () => status, install_trivy: () => install.promise });
    expect(await within(title()).findByText("Trivy is not installed")).toBeTruthy();
    expect(screen.queryByText(/^Version/)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Install Trivy" }));
    const button = await screen.findByRole("button", { name: "Downloading Trivy..." });
    expect(button).toHaveProperty("disabled", true);
    const channel = channelOf("install_trivy");
    const steps: [object, number, string | null][] = [
      [{ stage: "checksums", bytes_downloaded: 0, total_bytes: null }, 5, null],
      [{ stage: "downloading", bytes_downloaded: 1_572_864, total_bytes: 3_145_728 }, 40, "2MB / 3MB"],
      [{ stage: "verifying", bytes_downloaded: 3_145_728, total_bytes: 3_145_728 }, 85, null],
    ];
    steps.forEach(([message, bar, size], index) => {
      act(() => core.deliver(channel, { index, message }));
      expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe(String(bar));
      if (size) expect(within(screen.getByTestId("trivy-progress")).getByText(size)).toBeTruthy();
      else expect(within(screen.getByTestId("trivy-progress")).queryByText(/MB/)).toBeNull();
    });
    status = installed({ current_version: "0.58.1", latest_version: "0.59.0", has_update: true });
    await act(async () => install.resolve(null));
    expect(await screen.findByText("0.59.0")).toBeTruthy();
    expect(screen.getAllByText("Installed").length).toBeGreaterThan(0);
    expect(screen.getByText("Update available")).toBeTruthy();
    expect(screen.queryByRole("progressbar")).toBeNull();
    expect(core.argsOf("get_trivy_status")).toHaveLength(2);
  });

  it("during an update only Check Update and Update wait; a failure keeps the section and names the message", async () => {
    const update = pending();
    await renderSection({ get_trivy_status: () => installed({ latest_version: "0.59.0", has_update: true }), update_trivy: () => update.promise, remove_trivy: () => null });
    fireEvent.click(await screen.findByRole("button", { name: "Update" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Update" })).toHaveProperty("disabled", true));
    expect(screen.getByRole("button", { name: "Check Update" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Remove" })).toHaveProperty("disabled", false);
    expect(screen.getByRole("button", { name: "Open Directory" })).toHaveProperty("disabled", false);
    await act(async () => update.reject({ type: "Other", message: "Checksum mismatch: expected a, got b" }));
    expect(await screen.findByText("Failed: Checksum mismatch: expected a, got b")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Update" })).toHaveProperty("disabled", false);
    expect(core.argsOf("get_trivy_status")).toHaveLength(1);
  });

  it("omits versions it does not know; removes without asking and checks again", async () => {
    let status = installed({ current_version: null, latest_version: null });
    await renderSection({ get_trivy_status: () => status, remove_trivy: () => null, open_trivy_dir: () => { throw { type: "IoError", message: "No such file or directory" }; } });
    await within(title()).findByText("Installed");
    expect(screen.queryByText(/Version/)).toBeNull();
    expect(screen.queryByText(/Latest/)).toBeNull();
    expect(screen.queryByRole("button", { name: "Update" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Open Directory" }));
    expect(await screen.findByText("Failed: No such file or directory")).toBeTruthy();
    status = missing;
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    expect(await within(title()).findByText("Trivy is not installed")).toBeTruthy();
    expect(core.commands().filter((c) => c === "remove_trivy")).toHaveLength(1);
  });

  it("without any status shows no buttons but keeps the repository field, which stores every change", async () => {
    await renderSection({ get_trivy_status: () => { throw { type: "Other", message: "boom" }; } }, { trivyDbRepository: "old" });
    await waitFor(() => expect(within(title()).getByText("Trivy is not installed")).toBeTruthy());
    expect(screen.queryAllByRole("button")).toHaveLength(0);
    expect(console.error).toHaveBeenCalledWith("Failed to fetch trivy status:", { type: "Other", message: "boom" });
    const field = screen.getByLabelText("DB Repository") as HTMLInputElement;
    expect(field.id).toBe("trivy-db-repo");
    expect(field.value).toBe("old");
    fireEvent.change(field, { target: { value: " 127.0.0.1:5000/db:2 " } });
    expect(settings.useSettingsStore.getState().trivyDbRepository).toBe(" 127.0.0.1:5000/db:2 ");
  });
});
