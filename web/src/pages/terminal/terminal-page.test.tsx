import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installDomShims } from "../../test/dom";
import { renderInFrame, startApp } from "../../test/render-app";

installDomShims();

// The terminal needs a real layout: a stand-in of 80 x 24 keeps what it is given and types
// what a test hands it.
vi.mock("../../components/terminal-view", async () => {
  const { useEffect, useRef } = await import("react");
  return {
    TerminalView: ({ onReady }: { onReady?(t: unknown): void }) => {
      const box = useRef<HTMLPreElement>(null);
      useEffect(() => {
        const typed: ((text: string) => void)[] = [];
        const term = {
          cols: 80,
          rows: 24,
          write: (text: string) => void (box.current!.textContent += text),
          onData: (fn: (text: string) => void) => (typed.push(fn), { dispose: () => {} }),
          onResize: () => ({ dispose: () => {} }),
        };
        (window as unknown as { __type(text: string): void }).__type = (text) => typed.forEach((fn) => fn(text));
        onReady?.(term);
      }, []); // eslint-disable-line react-hooks/exhaustive-deps
      return <pre data-testid="terminal" ref={box} />;
    },
  };
});

afterEach(cleanup);

async function showPage(persist: Record<string, unknown>) {
  const app = await startApp({
    open_terminal: () => null,
    handle_terminal_event: () => null,
    resize_terminal: () => null,
  });
  await act(async () => {
    app.useSettingsStore.setState(persist);
  });
  const { default: TerminalPage } = await import("./terminal-page");
  await renderInFrame(<TerminalPage />);
  await screen.findByText(/Welcome to Tarnowick Terminal/);
  return app;
}

const typeInTerminal = (text: string) => act(() => (window as unknown as { __type(text: string): void }).__type(text));

describe("TerminalPage", () => {
  it("without a selected container shows the banner, disables the settings and sends nothing", async () => {
    const { core } = await showPage({ lastSelectedContainerId: null });
    expect((screen.getByRole("button", { name: "Terminal Settings" }) as HTMLButtonElement).disabled).toBe(true);
    typeInTerminal("ls\r");
    await new Promise((r) => setTimeout(r, 20));
    expect(core.commands().filter((c) => /terminal/.test(c))).toEqual([]);
  });

  it("opens the container's configured shell, then reports the size", async () => {
    const { core } = await showPage({ lastSelectedContainerId: "c1", containerTerminalConfigs: { c1: { shell: "/usr/bin/fish", user: "app" } } });
    await waitFor(() => expect(core.argsOf("resize_terminal")).toEqual([{ containerId: "c1", width: 80, height: 24 }]));
    expect(core.argsOf("open_terminal")).toEqual([expect.objectContaining({ containerId: "c1", shell: "/usr/bin/fish", user: "app" })]);
    typeInTerminal("é");
    await waitFor(() =>
      expect(core.argsOf("handle_terminal_event")).toEqual([{ event: { event: "input", data: { id: "c1", data: [195, 169] } } }]),
    );
  });

  it.each([
    { shell: "   ", user: "  nobody ", stored: { shell: "/bin/sh", user: "nobody" }, sent: "nobody" },
    { shell: " /bin/ash ", user: "", stored: { shell: "/bin/ash", user: "" }, sent: null },
  ])("Apply & Reopen stores $stored and reopens after the close", async ({ shell, user, stored, sent }) => {
    const { core, useSettingsStore } = await showPage({ lastSelectedContainerId: "c1", defaultShell: "/bin/sh" });
    await waitFor(() => expect(core.argsOf("open_terminal")).toHaveLength(1));
    await userEvent.click(screen.getByRole("button", { name: "Terminal Settings" }));
    await userEvent.click(screen.getByRole("tab", { name: "Session" }));
    // A shell that is no preset is edited in the custom field.
    await userEvent.click(screen.getByRole("combobox", { name: "Shell" }));
    await userEvent.click(await screen.findByRole("option", { name: "Custom..." }));
    fireEvent.change(screen.getByPlaceholderText("/bin/custom-shell"), { target: { value: shell } });
    fireEvent.change(screen.getByLabelText("User"), { target: { value: user } });
    await userEvent.click(screen.getByRole("button", { name: "Apply & Reopen" }));
    await waitFor(() => expect(core.argsOf("open_terminal")).toHaveLength(2));
    expect(useSettingsStore.getState().containerTerminalConfigs.c1).toEqual(stored);
    expect(core.argsOf("open_terminal")[1]).toEqual(expect.objectContaining({ shell: stored.shell, user: sent }));
    const order = core.commands().filter((c) => c === "open_terminal" || c === "handle_terminal_event");
    expect(order).toEqual(["open_terminal", "handle_terminal_event", "open_terminal"]);
    expect(core.argsOf("handle_terminal_event")[0]).toEqual({ event: { event: "close", data: { id: "c1" } } });
  });

  it("opens the dialog in custom mode for a shell that is no preset", async () => {
    await showPage({ lastSelectedContainerId: "c1", containerTerminalConfigs: { c1: { shell: "/opt/bin/zsh5", user: "" } } });
    await userEvent.click(screen.getByRole("button", { name: "Terminal Settings" }));
    await userEvent.click(screen.getByRole("tab", { name: "Session" }));
    expect((screen.getByPlaceholderText("/bin/custom-shell") as HTMLInputElement).value).toBe("/opt/bin/zsh5");
  });
});
