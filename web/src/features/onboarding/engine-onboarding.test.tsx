import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installDomShims } from "../../test/dom";
import { channelId, renderInFrame, startApp } from "../../test/render-app";

installDomShims();

// The installation log's terminal as a box that keeps what is written.
vi.mock("../../components/terminal-view", async () => {
  const actual = await vi.importActual<typeof import("../../components/terminal-view")>("../../components/terminal-view");
  const { useEffect, useRef } = await import("react");
  return {
    ...actual,
    TerminalView: ({ onReady }: { onReady?(t: unknown): void }) => {
      const box = useRef<HTMLPreElement>(null);
      useEffect(() => {
        onReady?.({ write: (text: string, done?: () => void) => void ((box.current!.textContent += text), done?.()), scrollToBottom: () => {} });
      }, []); // eslint-disable-line react-hooks/exhaustive-deps
      return <pre data-testid="install-log" ref={box} />;
    },
  };
});

type Answers = Parameters<typeof startApp>[0];
const ready = { wslInstalled: true, vmPlatformEnabled: true, distroExists: true, distroRunning: true, dockerdRunning: true, dockerVersion: "26.1.5" };

async function start(settings: Record<string, unknown>, answers: Answers = {}, platform = "windows") {
  const app = await startApp({ fetch_hosts: () => [], ...answers });
  await act(async () => app.useSettingsStore.setState(settings));
  window.__TARNOWICK_OS_PLATFORM__ = platform;
  const { EngineOnboarding } = await import("./engine-onboarding");
  await renderInFrame(<EngineOnboarding />);
  return app;
}

beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
afterEach(() => {
  cleanup();
  window.__TARNOWICK_OS_PLATFORM__ = "linux";
});

describe("choosing the engine on Windows", () => {
  it("asks first and reaches no engine until the user chose; an installed engine is then connected, and leaving the own one stops it", async () => {
    const { core, useAppStore, useSettingsStore } = await start({ onboardingCompleted: false, localConnectionType: "wsl2" }, { stop_dockerd: () => null });
    const dialog = await screen.findByRole("dialog", { name: "Welcome to Tarnowick" });
    expect(within(dialog).queryByRole("button", { name: "Close" })).toBeNull();
    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(screen.getByRole("dialog", { name: "Welcome to Tarnowick" })).toBeTruthy();
    expect(useAppStore.getState().isOpenConnectDialog).toBe(false);
    expect(core.commands().filter((c) => c === "detect_wsl" || c === "list_container")).toEqual([]);

    fireEvent.click(screen.getByRole("button", { name: /Use Existing Docker/ }));
    await waitFor(() => expect(useAppStore.getState().isOpenConnectDialog).toBe(true));
    expect(useSettingsStore.getState()).toMatchObject({ localConnectionType: "socket", onboardingCompleted: true });
    expect(core.commands()).toContain("stop_dockerd");
    expect(screen.queryByRole("dialog", { name: "Welcome to Tarnowick" })).toBeNull();
  });

  it.each([
    [true, "shown"],
    [false, "not shown"],
  ])("elsewhere than Windows, with the own engine offered %s, the choice is %s", async (offered) => {
    const { useAppStore } = await start({ onboardingCompleted: false }, { wsl_engine_offered: () => offered }, "linux");
    const { startAppStore } = await import("../../stores/start-up");
    startAppStore();
    if (offered) {
      await screen.findByRole("dialog", { name: "Welcome to Tarnowick" });
      expect(useAppStore.getState().isOpenConnectDialog).toBe(false);
    } else {
      await waitFor(() => expect(useAppStore.getState().isOpenConnectDialog).toBe(true));
      expect(screen.queryByRole("dialog", { name: "Welcome to Tarnowick" })).toBeNull();
    }
  });

  it("leads a user of the own engine whose distribution is gone through the set-up, then connects it", async () => {
    let detections = 0;
    const { core, useAppStore } = await start(
      { onboardingCompleted: true, localConnectionType: "wsl2" },
      {
        detect_wsl: () => (++detections < 3 ? { ...ready, distroExists: false, distroRunning: false, dockerdRunning: false, dockerVersion: null } : ready),
        import_distro: () => "Imported tarnowick-backend",
        setup_docker_engine: (args: any) => {
          core.deliver(channelId(args.onMessage), { message: "Docker installed", isError: false });
          return null;
        },
        start_dockerd: () => 2375,
      },
    );
    const dialog = await screen.findByRole("dialog", { name: "WSL2 Docker Engine Setup" });
    await waitFor(() => expect(within(dialog).getByText("Tarnowick backend distro").closest("li")?.getAttribute("data-ok")).toBe("false"));
    expect(useAppStore.getState().isOpenConnectDialog).toBe(false);

    fireEvent.click(within(dialog).getByRole("button", { name: "Docker Engine" }));
    fireEvent.click(await within(dialog).findByRole("button", { name: "Start Installation" }));
    await within(dialog).findByText("Docker Engine is ready!");
    expect(within(dialog).getByText("tcp://127.0.0.1:2375")).toBeTruthy();
    expect(core.commands().filter((c) => ["import_distro", "setup_docker_engine", "start_dockerd"].includes(c))).toEqual([
      "import_distro",
      "setup_docker_engine",
      "start_dockerd",
    ]);

    fireEvent.click(within(dialog).getByRole("button", { name: "Start Using" }));
    await waitFor(() => expect(useAppStore.getState().isOpenConnectDialog).toBe(true));
  });

  it("keeps a failed engine start in the install step, with the engine's words in the banner and the log, and offers a retry", async () => {
    await start(
      { onboardingCompleted: true, localConnectionType: "wsl2" },
      {
        detect_wsl: () => ({ ...ready, distroExists: false }),
        import_distro: () => "",
        setup_docker_engine: () => null,
        start_dockerd: () => Promise.reject({ type: "Other", message: "dockerd exited with code 1" }),
      },
    );
    const dialog = await screen.findByRole("dialog", { name: "WSL2 Docker Engine Setup" });
    fireEvent.click(await within(dialog).findByRole("button", { name: "Docker Engine" }));
    fireEvent.click(await within(dialog).findByRole("button", { name: "Start Installation" }));
    await within(dialog).findByRole("button", { name: "Retry Installation" });
    expect(within(dialog).getByText("dockerd exited with code 1")).toBeTruthy();
    expect(within(dialog).getByTestId("install-log").textContent).toContain("Docker Engine installation failed: dockerd exited with code 1");
  });
});
