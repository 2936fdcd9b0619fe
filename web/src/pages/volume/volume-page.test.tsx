import { cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { VolumeSummary } from "../../commands/volume";
import { installDomShims } from "../../test/dom";
import { installFakeCore } from "../../test/fake-core";

installDomShims();
beforeAll(async () => {
  await import("../../app/main-app");
  await import("./volume-page");
}, 120000);
beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  localStorage.clear();
});
afterEach(cleanup);

const volume = (Name: string, extra: Partial<VolumeSummary> = {}): VolumeSummary => ({
  Name,
  Driver: "local",
  Mountpoint: `/var/lib/docker/volumes/${Name}/_data`,
  CreatedAt: "2026-12-01T10:00:00Z",
  Labels: {},
  Options: {},
  Scope: "local",
  ...extra,
});
const df = (volumes: { name: string; size: number; refCount: number }[]) => ({
  images: [],
  containers: [],
  volumes: volumes.map((v) => ({ driver: "local", ...v })),
  buildCache: [],
});

async function renderVolumes(volumes: VolumeSummary[], answers: Record<string, (args?: any) => unknown> = {}, route = "/volume") {
  vi.resetModules();
  window.__TARNOWICK_OS_PLATFORM__ = "linux";
  const core = installFakeCore({
    set_log_level: () => null,
    update_global_shortcut: () => null,
    list_volumes: () => volumes,
    system_df: () => df([]),
    ...answers,
  });
  (await import("../../i18n")).initI18n();
  await (await import("../../stores/settings-store")).loadSettings();
  const { useAppStore } = await import("../../stores/app");
  const { MainApp, createAppRouter } = await import("../../app/main-app");
  render(<MainApp router={createAppRouter(route)} />);
  await screen.findByRole("heading", { level: 1, name: "Volume" }, { timeout: 10000 });
  return { core, useAppStore };
}

const rowOf = async (name: string) => (await screen.findByText(name, { selector: "span.font-mono" })).closest("tr") as HTMLElement;

describe("the Volumes page", () => {
  it("shows sizes and reference counts from the disk usage summary, and refuses Delete for a volume in use", async () => {
    await renderVolumes([volume("db"), volume("cache")], {
      system_df: () => df([
        { name: "db", size: 3 * 1048576, refCount: 1 },
        { name: "cache", size: 0, refCount: 0 },
      ]),
    });
    expect(await screen.findByLabelText("In Use")).toHaveProperty("textContent", "1");
    expect(screen.getByLabelText("Total Size").textContent).toBe("3.00 MB");
    const db = await rowOf("db");
    expect(within(db).getByText("3.00 MB")).toBeTruthy();
    await userEvent.click(within(db).getByRole("button", { name: "open volume actions menu" }));
    const menu = await screen.findByRole("menu");
    expect(within(menu).getByRole("menuitem", { name: "Delete" }).getAttribute("aria-disabled")).toBe("true");
  });

  it("draws a few of 2,000 volumes before their sizes arrive, and the sizes once they do", async () => {
    const names = Array.from({ length: 2000 }, (_, i) => `vol-${String(i).padStart(4, "0")}`);
    let release: (answer: unknown) => void = () => {};
    await renderVolumes(
      names.map((n) => volume(n)),
      { system_df: () => new Promise((r) => (release = r)) },
    );
    const first = await rowOf("vol-0000");
    expect(within(first).getByText("-", { selector: "span.font-mono" })).toBeTruthy();
    const drawn = document.querySelectorAll("tbody tr").length;
    expect(drawn).toBeGreaterThan(0);
    expect(drawn).toBeLessThan(200);
    release(df([{ name: "vol-0000", size: 2 * 1048576, refCount: 0 }]));
    await waitFor(() => expect(within(first).getByText("2.00 MB")).toBeTruthy());
  });

  it("shows '-' and keeps Delete when the disk usage summary fails", async () => {
    await renderVolumes([volume("db")], {
      system_df: () => {
        throw { type: "DockerApiError", message: "down" };
      },
    });
    const db = await rowOf("db");
    expect(within(db).getByText("-", { selector: "span.font-mono" })).toBeTruthy();
    await userEvent.click(within(db).getByRole("button", { name: "open volume actions menu" }));
    const menu = await screen.findByRole("menu");
    expect(within(menu).getByRole("menuitem", { name: "Delete" }).getAttribute("aria-disabled")).toBeNull();
  });

  it("deletes three volumes at once and reports the one the engine refused", async () => {
    const { core } = await renderVolumes([volume("a"), volume("b"), volume("c")], {
      remove_volume: (args) => {
        if ((args as { name: string }).name === "b") throw { type: "DockerApiError", message: "Docker responded with status code 409: volume is in use" };
        return null;
      },
    });
    await userEvent.click(screen.getByRole("button", { name: "Batch Mode" }));
    await userEvent.click(await screen.findByRole("checkbox", { name: "Select all" }));
    expect(await screen.findByText("Selected 3 volumes")).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Delete" }));
    const dialog = await screen.findByRole("alertdialog");
    await userEvent.click(within(dialog).getByRole("button", { name: "Delete" }));
    expect(await screen.findByText("2 succeeded, 1 failed.")).toBeTruthy();
    expect(core.argsOf("remove_volume").map((a) => a.name).sort()).toEqual(["a", "b", "c"]);
    expect(core.argsOf("remove_volume").every((a) => !("options" in a))).toBe(true);
  });

  it("creates with trimmed name, labels and driver options, and shows the engine's refusal", async () => {
    let refuse = true;
    const { core } = await renderVolumes([], {
      create_volume: () => {
        if (refuse) throw { type: "DockerApiError", message: "Docker responded with status code 409: exists" };
        return volume("data");
      },
    });
    expect(screen.getByText("No volumes found.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Prune Unused" })).toHaveProperty("disabled", true);
    await userEvent.click(screen.getByRole("button", { name: "Create Volume" }));
    await userEvent.type(await screen.findByPlaceholderText("my-volume"), "  data  ");
    await userEvent.click(screen.getByRole("button", { name: "Add Label" }));
    await userEvent.type(screen.getAllByPlaceholderText("Key")[0], "team");
    await userEvent.type(screen.getAllByPlaceholderText("Value")[0], "a");
    await userEvent.click(screen.getByRole("button", { name: "Add Option" }));
    await userEvent.type(screen.getAllByPlaceholderText("Key")[1], "type");
    await userEvent.type(screen.getAllByPlaceholderText("Value")[1], "tmpfs");
    await userEvent.click(screen.getByRole("button", { name: "Create" }));
    expect(await screen.findByText("Docker responded with status code 409: exists")).toBeTruthy();
    refuse = false;
    await userEvent.click(screen.getByRole("button", { name: "Create" }));
    await waitFor(() => expect(core.argsOf("create_volume")).toHaveLength(2));
    expect(core.argsOf("create_volume")[1]).toEqual({ config: { name: "data", driver: "local", labels: { team: "a" }, driver_opts: { type: "tmpfs" } } });
  });

  it("opens the palette's inspect request once its volume is listed", async () => {
    const listed: VolumeSummary[] = [volume("db")];
    const { useAppStore, core } = await renderVolumes(listed, {
      list_volumes: () => [...listed],
      inspect_volume: () => volume("late", { Labels: { k: "v" } }),
    });
    useAppStore.getState().setPendingVolumeAction({ volumeName: "late", action: "inspect" });
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.queryByText("Volume Details")).toBeNull();
    listed.push(volume("late"));
    await useAppStore.getState().fetchVolumes();
    expect(await screen.findByText("Volume Details")).toBeTruthy();
    expect(await screen.findByText("k=v")).toBeTruthy();
    expect(core.argsOf("inspect_volume")).toEqual([{ name: "late" }]);
    expect(useAppStore.getState().pendingVolumeAction).toBeNull();
  });
});
