import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installDomShims } from "../../test/dom";
import { installFakeCore } from "../../test/fake-core";
import { channelId } from "../../test/render-app";

installDomShims();
beforeAll(async () => {
  await import("../../app/main-app");
  await import("./volume-browser-page");
  await import("./volume-page");
}, 120000);
beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  localStorage.clear();
});
afterEach(cleanup);

interface Gate {
  promise: Promise<void>;
  open(): void;
}
const gate = (): Gate => {
  let open = () => {};
  const promise = new Promise<void>((r) => (open = r));
  return { promise, open };
};

async function renderBrowser(answers: Record<string, (args?: any) => unknown>, route = "/volume/my%20vol%231/browse") {
  vi.resetModules();
  window.__TARNOWICK_OS_PLATFORM__ = "linux";
  const core = installFakeCore({
    set_log_level: () => null,
    update_global_shortcut: () => null,
    list_volumes: () => [],
    system_df: () => ({ images: [], containers: [], volumes: [], buildCache: [] }),
    check_volume_browser_image: () => ({ exists: true, image: "alpine:latest" }),
    create_volume_browser: () => "helper1",
    remove_volume_browser: () => null,
    list_container_files: () => ({ files: [{ name: "a.txt", is_dir: false, size: 3, permissions: "-rw-r--r--", symlink: null }], total: 1, has_more: false }),
    ...answers,
  });
  (await import("../../i18n")).initI18n();
  await (await import("../../stores/settings-store")).loadSettings();
  const { MainApp, createAppRouter } = await import("../../app/main-app");
  const router = createAppRouter(route);
  render(<MainApp router={router} />);
  return { core, router };
}

describe("the volume browser", () => {
  it("creates the helper for the decoded name without a pull, lists /data and removes the helper once on Back", async () => {
    const { core } = await renderBrowser({});
    expect(await screen.findByText("a.txt", {}, { timeout: 10000 })).toBeTruthy();
    expect(core.argsOf("pull_volume_browser_image")).toEqual([]);
    expect(core.argsOf("create_volume_browser")).toEqual([{ volumeName: "my vol#1" }]);
    expect(core.argsOf("list_container_files")[0]).toMatchObject({ containerId: "helper1", path: "/data" });
    expect(screen.getByText("Volume: my vol#1")).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Back" }));
    await screen.findByRole("heading", { level: 1, name: "Volume" }, { timeout: 10000 });
    await waitFor(() => expect(core.argsOf("remove_volume_browser")).toEqual([{ containerId: "helper1" }]));
  });

  it("pulls a missing image with its progress first, a status-less item reading Downloading...", async () => {
    const pulled = gate();
    let channel = 0;
    const { core } = await renderBrowser({
      check_volume_browser_image: () => ({ exists: false, image: "alpine:latest" }),
      pull_volume_browser_image: async (args) => {
        channel = channelId((args as { channel: string }).channel);
        await pulled.promise;
        return null;
      },
    });
    expect(await screen.findByText("Pulling required image...", {}, { timeout: 10000 })).toBeTruthy();
    expect(screen.getByText("Starting download...")).toBeTruthy();
    await waitFor(() => expect(channel).toBeGreaterThan(0));
    act(() => core.deliver(channel, { index: 0, message: { status: "Downloading", progress: "[==>]", progress_detail: { current: 25, total: 100 }, id: "l1" } }));
    expect((await screen.findByRole("progressbar")).getAttribute("aria-valuenow")).toBe("25");
    expect(screen.getByText("Downloading [==>]")).toBeTruthy();
    act(() => core.deliver(channel, { index: 1, message: { status: null, progress: null, progress_detail: { current: 5, total: 0 }, id: null } }));
    expect(await screen.findByText("Downloading...")).toBeTruthy();
    expect(screen.queryByRole("progressbar")).toBeNull();
    expect(core.argsOf("create_volume_browser")).toEqual([]);
    pulled.open();
    expect(await screen.findByText("a.txt")).toBeTruthy();
  });

  it("removes a helper whose create answers after Cancel, and shows nothing of it", async () => {
    const created = gate();
    const { core } = await renderBrowser({
      create_volume_browser: async () => {
        await created.promise;
        return "late1";
      },
    });
    expect(await screen.findByText("Creating temporary container...", {}, { timeout: 10000 })).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await screen.findByRole("heading", { level: 1, name: "Volume" }, { timeout: 10000 });
    created.open();
    await waitFor(() => expect(core.argsOf("remove_volume_browser")).toEqual([{ containerId: "late1" }]));
    expect(core.argsOf("list_container_files")).toEqual([]);
  });

  it("shows the engine's refusal of the create with Back and removes nothing", async () => {
    const { core } = await renderBrowser({
      create_volume_browser: () => {
        throw { type: "DockerApiError", message: "Docker responded with status code 404: get nope: no such volume" };
      },
    });
    expect(await screen.findByText("Docker responded with status code 404: get nope: no such volume", {}, { timeout: 10000 })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Back" })).toBeTruthy();
    expect(core.argsOf("remove_volume_browser")).toEqual([]);
  });
});
