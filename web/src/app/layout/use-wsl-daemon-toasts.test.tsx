import { cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeCore, type FakeCore } from "../../test/fake-core";

const toast = vi.hoisted(() => ({ warning: vi.fn(), error: vi.fn() }));
vi.mock("sonner", () => ({ toast }));

let core: FakeCore;

async function mount(offered: boolean) {
  core = installFakeCore({ wsl_engine_offered: () => offered });
  (await import("../../i18n")).initI18n();
  const { useWslDaemonToasts } = await import("./use-wsl-daemon-toasts");
  return renderHook(() => useWslDaemonToasts());
}

beforeEach(() => {
  toast.warning.mockReset();
  toast.error.mockReset();
});
afterEach(cleanup);

describe("the own engine's monitor events", () => {
  it("show a restart with its attempt and giving up as an error, until the layout goes", async () => {
    const view = await mount(true);
    await waitFor(() => expect(core.listening("wsl-daemon-failed")).toBe(true));
    core.emit("wsl-daemon-restarted", 2);
    core.emit("wsl-daemon-failed", 3);
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Docker daemon failed to restart after multiple attempts"));
    expect(toast.warning).toHaveBeenCalledWith("Docker daemon restarted (attempt 2)");
    view.unmount();
    await waitFor(() => expect(core.commands().filter((c) => c === "plugin:event|unlisten")).toHaveLength(2));
  });

  it("are not listened to where the engine is not offered", async () => {
    await mount(false);
    await waitFor(() => expect(core.commands()).toContain("wsl_engine_offered"));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(core.listening("wsl-daemon-restarted")).toBe(false);
  });
});
