import { act, cleanup, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installDomShims } from "../../test/dom";
import { channelId, renderInFrame, startApp } from "../../test/render-app";
import type { FakeCore } from "../../test/fake-core";

installDomShims();

// A terminal that keeps what it is given.
vi.mock("../../components/terminal-view", async () => {
  const { useEffect, useRef } = await import("react");
  const actual = await vi.importActual<typeof import("../../components/terminal-view")>("../../components/terminal-view");
  return {
    ...actual,
    TerminalView: ({ onReady }: { onReady?(t: unknown): void }) => {
      const box = useRef<HTMLPreElement>(null);
      useEffect(() => {
        onReady?.({
          clear: () => {},
          reset: () => void (box.current!.textContent = ""),
          write: (text: string) => void (box.current!.textContent += text),
        });
      }, []); // eslint-disable-line react-hooks/exhaustive-deps
      return <pre data-testid="terminal" ref={box} />;
    },
  };
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const ROAD = ["init", "authenticating", "authenticated", "connecting", "connected", "forwarding"];

/** The page with a stored password host chosen for connecting, socket_forward answering with `answer`. */
async function connectStoredHost(answer: (core: FakeCore, args: any) => unknown) {
  let core: FakeCore;
  const app = await startApp({
    socket_forward: (args) => answer(core, args),
    unforward: () => null,
    stop_events: () => null,
    monitor_events_filtered: () => null,
    get_current_runtime_context: () => ({ preference: "auto", detectedKind: "docker", composeSupported: true, composeDisabledReason: null }),
  });
  core = app.core;
  const { createHostService } = await import("../../db/host-service");
  const db = app.useAppStore.getState().dbInstance!;
  const id = await createHostService(db).saveConnection({
    label: "box",
    icon: "mdi:debian",
    username: "me",
    address: "10.0.0.9",
    port: 2222,
    authMode: "password",
    socketPath: "/var/run/docker.sock",
    runtimePreference: "podman",
    credential: "pässword",
  });
  await app.useAppStore.getState().fetchHosts();
  const host = app.useAppStore.getState().hosts.find((h) => h.id === id)!;
  const { ConnectDialog } = await import("./connect-dialog");
  const { ConnectionFailedDialog } = await import("./connection-failed-dialog");
  const { MemoryRouter } = await import("react-router");
  await renderInFrame(
    <MemoryRouter>
      <ConnectDialog />
      <ConnectionFailedDialog />
    </MemoryRouter>,
  );
  act(() => {
    app.useAppStore.getState().setToConnectHost(host);
    app.useAppStore.getState().setIsOpenConnectDialog(true);
  });
  return { ...app, host };
}

describe("connect dialog", () => {
  it("writes each stage, makes the host the last selected one and closes a second after forwarding", async () => {
    const app = await connectStoredHost((core, args) => {
      ROAD.forEach((status, index) => core.deliver(channelId(args.onEvent), { index, message: { success: true, data: { status } } }));
      return null;
    });
    const terminal = await screen.findByTestId("terminal");
    await waitFor(() => expect(terminal.textContent).toContain("Runtime: Docker"));
    const text = terminal.textContent!;
    const order = ["Initializing connection...", "Authenticating with remote server...", "Authentication successful!", "Establishing SSH connection...", "Docker socket forwarding established successfully!"];
    expect(order.map((line) => text.indexOf(line))).toEqual([...order.map((line) => text.indexOf(line))].sort((a, b) => a - b));
    const [args] = app.core.argsOf("socket_forward");
    // The default socket path lets the core look for the host's Podman socket.
    expect(args.client).toEqual({
      type: "remote",
      data: { username: "me", address: "10.0.0.9", port: 2222, auth: { password: "cMOkc3N3b3Jk" }, runtimePreference: "podman", socketPath: "/var/run/docker.sock", socketPathExplicit: false },
    });
    expect(app.useSettingsStore.getState().lastSelectedHostId).toBe(app.host.id);
    expect(app.core.argsOf("monitor_events_filtered")).toHaveLength(1);
    await waitFor(() => expect(app.useAppStore.getState().isOpenConnectDialog).toBe(false), { timeout: 3000 });
    expect(app.useAppStore.getState().hostConnectionStatus).toBe("idle");
  });

  it("a refused login is one red line: no failure dialog for a stored host, the last host kept", async () => {
    const app = await connectStoredHost(() => {
      throw { type: "Other", message: "Authentication (with password) failed" };
    });
    const terminal = await screen.findByTestId("terminal");
    await waitFor(() => expect(terminal.textContent).toContain("error: Authentication (with password) failed"));
    expect(app.useAppStore.getState().isConnectionFailedDialogOpen).toBe(false);
    expect(app.useSettingsStore.getState().lastSelectedHostId).toBeUndefined();
    expect(app.useAppStore.getState().hostConnectionStatus).toBe("idle");
    expect(screen.getByRole("button", { name: "Reconnect" }).hasAttribute("disabled")).toBe(false);
  });

  it("closing it while connecting drops the host's connection without its secret", async () => {
    const app = await connectStoredHost((core, args) => {
      core.deliver(channelId(args.onEvent), { index: 0, message: { success: true, data: { status: "init" } } });
      return null;
    });
    const terminal = await screen.findByTestId("terminal");
    await waitFor(() => expect(terminal.textContent).toContain("Initializing connection..."));
    await userEvent.click(screen.getAllByRole("button", { name: "Close" }).find((b) => b.textContent === "Close")!);
    expect(app.core.argsOf("unforward")).toEqual([
      { client: expect.objectContaining({ type: "remote", data: expect.objectContaining({ username: "me", address: "10.0.0.9", port: 2222, auth: { password: "" } }) }) },
    ]);
    expect(app.useAppStore.getState().isOpenConnectDialog).toBe(false);
    expect(app.useAppStore.getState().hostConnectionStatus).toBe("idle");
  });
});
