import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installDomShims } from "../../test/dom";
import { renderInFrame, startApp } from "../../test/render-app";

installDomShims();

// The raw view's code editor as a plain text area: what it holds and what is typed are all the section uses.
vi.mock("../../components/code/code-editor", () => ({
  JsonEditor: ({ value, onChange }: { value: string; onChange(v: string): void }) => (
    <textarea aria-label="daemon.json" value={value} onChange={(e) => onChange(e.target.value)} />
  ),
}));

type Answers = Parameters<typeof startApp>[0];

async function showSection(answers: Answers) {
  const app = await startApp(answers);
  const { DaemonConfigSection } = await import("./daemon-config-section");
  await renderInFrame(<DaemonConfigSection />);
  return app;
}

const file = (config: unknown) => ({ config, raw: JSON.stringify(config), corrupt: false });
const button = (name: string) => screen.getByRole("button", { name });
const applyAndConfirm = async () => {
  fireEvent.click(button("Apply & Restart"));
  fireEvent.click(await screen.findByRole("button", { name: "Restart" }));
};

beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
afterEach(cleanup);

describe("the engine configuration section", () => {
  it("applies what the form holds after the restart is confirmed, keeping the keys it does not show, then reads the file again", async () => {
    const { core } = await showSection({
      read_daemon_config: () => file({ "data-root": "/data", "registry-mirrors": ["https://m.example"] }),
      apply_daemon_config: () => null,
    });
    expect(await screen.findByDisplayValue("https://m.example")).toBeTruthy();
    fireEvent.click(button("Add Mirror"));
    const rows = screen.getAllByRole("textbox", { name: "Registry Mirrors" });
    fireEvent.change(rows[1], { target: { value: " https://n.example " } });

    fireEvent.click(button("Apply & Restart"));
    fireEvent.click(await screen.findByRole("button", { name: "Cancel" }));
    expect(core.argsOf("apply_daemon_config")).toEqual([]);

    await applyAndConfirm();
    await screen.findByText("Configuration applied successfully");
    expect(core.argsOf("apply_daemon_config")).toEqual([
      { config: JSON.stringify({ "data-root": "/data", "registry-mirrors": ["https://m.example", " https://n.example "] }, null, 2) },
    ]);
    await waitFor(() => expect(core.commands().filter((c) => c === "read_daemon_config")).toHaveLength(2));
  });

  it("opens a corrupt file in the raw view and goes back to the form only once the text parses", async () => {
    await showSection({ read_daemon_config: () => ({ config: {}, raw: '{"dns": ["1.1.1.1"', corrupt: true }) });
    await screen.findByText("daemon.json is corrupted — showing raw content for you to fix");
    const raw = screen.getByRole("textbox", { name: "daemon.json" }) as HTMLTextAreaElement;
    expect(raw.value).toBe('{"dns": ["1.1.1.1"');
    fireEvent.click(button("Back to Form"));
    await screen.findByText("Invalid JSON syntax");
    fireEvent.change(raw, { target: { value: '{"dns": ["1.1.1.1"]}' } });
    fireEvent.click(button("Back to Form"));
    expect(await screen.findByDisplayValue("1.1.1.1")).toBeTruthy();
  });

  it("sends no raw text that does not parse, and tells a rolled-back file from other failures while keeping the edits", async () => {
    const rolledBack = { type: "Other", message: "Configuration invalid, rolled back to previous version. Docker log:\nbad key" };
    const { core } = await showSection({ read_daemon_config: () => file({ dns: ["8.8.8.8"] }), apply_daemon_config: () => Promise.reject(rolledBack) });
    await screen.findByDisplayValue("8.8.8.8");

    await applyAndConfirm();
    await screen.findByText("Configuration invalid, rolled back to previous version");
    expect(screen.getByDisplayValue("8.8.8.8")).toBeTruthy();
    expect(core.commands().filter((c) => c === "read_daemon_config")).toHaveLength(1);

    fireEvent.click(button("Edit Raw JSON"));
    const raw = screen.getByRole("textbox", { name: "daemon.json" }) as HTMLTextAreaElement;
    expect(JSON.parse(raw.value)).toEqual({ dns: ["8.8.8.8"] });
    fireEvent.change(raw, { target: { value: "{ nope" } });
    await applyAndConfirm();
    await screen.findByText("Failed to apply configuration");
    expect(core.argsOf("apply_daemon_config")).toHaveLength(1);
  });

  it("shows the core's words when the file cannot be read, with an empty form", async () => {
    await showSection({ read_daemon_config: () => Promise.reject({ type: "Other", message: "WSL2 distro is not available" }) });
    await screen.findByText("WSL2 distro is not available");
    for (const list of ["Registry Mirrors", "Insecure Registries", "DNS Servers"]) expect(screen.queryAllByRole("textbox", { name: list })).toEqual([]);
    expect(screen.getAllByRole("textbox").map((b) => (b as HTMLInputElement).value)).toEqual(["", ""]);
    expect(button("Apply & Restart")).toBeTruthy();
  });
});
