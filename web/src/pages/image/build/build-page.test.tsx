import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installDomShims } from "../../../test/dom";
import { channelId, renderInFrame, startApp } from "../../../test/render-app";
import type { FakeCore } from "../../../test/fake-core";

installDomShims();

// The code editor and the terminal need a real layout: a text area stands in for the editor,
// and a terminal that keeps what it is given for the terminal.
vi.mock("../../container/create/docker-command-editor", () => ({
  DockerCommandEditor: (p: { value: string; readOnly: boolean; onChange?(v: string): void }) => (
    <textarea aria-label="docker command" value={p.value} readOnly={p.readOnly} onChange={(e) => p.onChange?.(e.target.value)} />
  ),
}));
vi.mock("../../../components/terminal-view", async () => {
  const { useEffect, useRef } = await import("react");
  return {
    HIDE_CURSOR: "",
    TerminalView: ({ onReady }: { onReady?(t: unknown): void }) => {
      const box = useRef<HTMLPreElement>(null);
      useEffect(() => {
        const term = {
          reset: () => void (box.current!.textContent = ""),
          write: (text: string, done?: () => void) => {
            box.current!.textContent += text;
            done?.();
          },
          scrollToBottom: () => {},
        };
        onReady?.(term);
      }, []); // eslint-disable-line react-hooks/exhaustive-deps
      return <pre data-testid="terminal" ref={box} />;
    },
  };
});

type Answers = Parameters<typeof startApp>[0];

/** The page at `path` on an application already started. */
async function renderPage(path = "/image/build") {
  const { MemoryRouter } = await import("react-router");
  const { default: BuildHistoryPage } = await import("./build-history-page");
  await renderInFrame(
    <MemoryRouter initialEntries={[path]}>
      <BuildHistoryPage />
    </MemoryRouter>,
  );
}

async function showPage(path = "/image/build", answers: Answers = {}) {
  const app = await startApp({ "plugin:fs|exists": () => true, calculate_relative_path: () => "Dockerfile", ...answers });
  await renderPage(path);
  // With the dialog open the page behind it is hidden from the accessibility tree.
  await screen.findByRole("heading", { level: 1, name: "Build History", hidden: true });
  return app;
}

function addHost(core: FakeCore, id: string) {
  core.db.run("INSERT INTO ssh_connections (id, icon, label, username, address, auth_type) VALUES (?, 'mdi:server', ?, 'ops', '10.0.0.9', 'key')", [id, id]);
}

function storeRecord(core: FakeCore, id: string, tag: string, host: string | null, extra: Record<string, unknown> = {}) {
  const row = { status: "success", build_logs: "[]", build_params: "{}", duration_ms: null, created_at: "2026-01-01 10:00:00", ...extra };
  core.db.run(
    "INSERT INTO build_records (id, image_tag, build_params, build_logs, status, duration_ms, ssh_connection_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
    [id, tag, row.build_params as string, row.build_logs as string, row.status as string, row.duration_ms as number | null, host, row.created_at as string],
  );
}

/** A build that sends `items` on its channel, then ends as `end` says. */
function buildAnswer(core: () => FakeCore, items: unknown[], end: { fail?: unknown } = {}) {
  return async (args: any) => {
    const id = channelId(args.channel);
    items.forEach((message, index) => core().deliver(id, { index, message }));
    core().deliver(id, { index: items.length, end: true });
    if ("fail" in end) throw end.fail;
    return null;
  };
}

function paste(line: string) {
  fireEvent.click(screen.getByRole("button", { name: "Edit" }));
  fireEvent.change(screen.getByLabelText("docker command"), { target: { value: line } });
  fireEvent.click(screen.getByRole("button", { name: "Apply" }));
}

async function fillForm(command: string) {
  paste(command);
  await screen.findByText("Docker command parsed successfully");
}

beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
afterEach(cleanup);

describe("the build page", () => {
  it("lists only the active host's records, newest first, and shows the first one's log", async () => {
    const { core, useSettingsStore } = await showPage("/image/build", {});
    storeRecord(core, "old", "app:old", null, { created_at: "2026-01-01 09:00:00" });
    storeRecord(core, "new", "app:new", null, { created_at: "2026-01-02 09:00:00", duration_ms: 12345, status: "error" });
    addHost(core, "host-1");
    storeRecord(core, "remote", "app:remote", "host-1");
    await user().click(screen.getByRole("button", { name: "Refresh" }));
    const list = await screen.findByRole("list", { name: "Builds" });
    await waitFor(() => expect(within(list).getAllByRole("listitem").map((li) => li.textContent)).toEqual([expect.stringContaining("app:new"), expect.stringContaining("app:old")]));
    expect(within(list).getAllByText("Failed")).toHaveLength(1);

    await act(() => useSettingsStore.getState().setLastSelectedHostId("host-1"));
    await waitFor(() => expect(within(screen.getByRole("list", { name: "Builds" })).getAllByRole("listitem")).toHaveLength(1));
    expect(screen.getByText("Build Log: app:remote")).toBeTruthy();
  });

  it("selects the first record on load and shows its duration; deleting the selected one clears the selection", async () => {
    const app = await startApp({ "plugin:fs|exists": () => true });
    storeRecord(app.core, "a", "app:a", null, { duration_ms: 12345, build_logs: JSON.stringify([{ stream: "Step 1/1\n" }]) });
    await renderPage();
    expect(await screen.findByText("Build Log: app:a")).toBeTruthy();
    expect(screen.getByText("12.3s")).toBeTruthy();
    expect(screen.getByTestId("terminal").textContent).toContain("Step 1/1\r\n");
    await user().click(screen.getByRole("button", { name: "Delete" }));
    await screen.findByText("Build record deleted");
    expect(await screen.findByText("No build history found")).toBeTruthy();
    expect(screen.getByText("Select a build record to view logs")).toBeTruthy();
    expect(app.core.query("SELECT id FROM build_records")).toEqual([]);
  });

  it("says so when the history cannot be read", async () => {
    const app = await startApp();
    app.core.failSql(/FROM build_records/);
    await renderPage();
    expect(await screen.findByText("Failed to fetch build history")).toBeTruthy();
  });
});

let current: ReturnType<typeof userEvent.setup> | null = null;
const user = () => (current ??= userEvent.setup());
afterEach(() => {
  current = null;
});

describe("the build dialog", () => {
  it("opens at once from ?open=true, builds, and stores the record with its output and duration", async () => {
    let core: FakeCore | null = null;
    const app = await showPage("/image/build?open=true", {
      build_image: buildAnswer(() => core!, [{ stream: "Step 1/1 : FROM busybox\n" }, { stream: "Successfully built 1234\n" }]),
    });
    core = app.core;
    await screen.findByRole("dialog");
    await fillForm("docker build -t App:1 -f /src/app/Dockerfile --label team=web --memory 1073741824 /src/app");
    await user().click(screen.getByRole("button", { name: "Build Image" }));
    await screen.findByText("Image built successfully");
    expect(screen.getByText("Build completed successfully")).toBeTruthy();

    expect(app.core.argsOf("calculate_relative_path")).toEqual([{ path: "/src/app/Dockerfile", base: "/src/app" }]);
    const [{ request }] = app.core.argsOf("build_image") as any[];
    expect(request).toMatchObject({ t: "app:1", dockerfile: "Dockerfile", context_path: "/src/app", labels: { team: "web" }, memory: 1073741824, version: "BuilderV1" });
    await waitFor(() => {
      const [row] = app.core.query("SELECT * FROM build_records");
      expect(row).toMatchObject({ image_tag: "app:1", status: "success", ssh_connection_id: null });
      expect(JSON.parse(row.build_logs as string)).toEqual([{ stream: "Step 1/1 : FROM busybox\n" }, { stream: "Successfully built 1234\n" }]);
      expect(typeof row.duration_ms).toBe("number");
      expect(JSON.parse(row.build_params as string)).toEqual(request);
    });
  });

  it("marks a failed build's record with the message and ends its log with the failure lines; Retry keeps the form", async () => {
    let core: FakeCore | null = null;
    const app = await showPage("/image/build?open=true", {
      build_image: buildAnswer(() => core!, [{ stream: "Step 1/2\n" }], { fail: { type: "DockerApiError", message: "The command '/bin/sh -c false' returned a non-zero code: 1" } }),
    });
    core = app.core;
    addHost(app.core, "host-7");
    await act(() => app.useSettingsStore.getState().setLastSelectedHostId("host-7"));
    await screen.findByRole("dialog");
    await fillForm("docker build -t bad:1 -f /src/Dockerfile .");
    await user().click(screen.getByRole("button", { name: "Build Image" }));
    await screen.findByText("Build failed");
    await waitFor(() => {
      const [row] = app.core.query("SELECT * FROM build_records");
      expect(row).toMatchObject({ status: "error", error_message: "The command '/bin/sh -c false' returned a non-zero code: 1", ssh_connection_id: "host-7" });
      expect(JSON.parse(row.build_logs as string)).toEqual([
        { stream: "Step 1/2\n" },
        { stream: "\n---------- BUILD FAILED ----------\n" },
        { error: "The command '/bin/sh -c false' returned a non-zero code: 1" },
      ]);
    });
    await user().click(screen.getByRole("button", { name: "Retry" }));
    expect(await screen.findByDisplayValue("bad:1")).toBeTruthy();
  });

  it("goes back to the form when the Dockerfile's path cannot be made relative", async () => {
    const app = await showPage("/image/build?open=true", {
      calculate_relative_path: () => {
        throw { type: "IoError", message: "Dockerfile is outside the context" };
      },
      build_image: () => null,
    });
    await screen.findByRole("dialog");
    await fillForm("docker build -t app:1 -f /elsewhere/Dockerfile /src");
    await user().click(screen.getByRole("button", { name: "Build Image" }));
    expect(await screen.findByText("Failed to calculate relative path")).toBeTruthy();
    expect(screen.getByText("Dockerfile is outside the context")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Build Image" })).toBeTruthy();
    expect(app.core.argsOf("build_image")).toEqual([]);
    expect(app.core.query("SELECT * FROM build_records")).toEqual([]);
  });

  it("turns a typed tag to lower case without blanks", async () => {
    await showPage("/image/build?open=true");
    const tag = await screen.findByLabelText("Image Tag");
    await user().type(tag, " My App:1 ");
    expect((tag as HTMLInputElement).value).toBe("myapp:1");
  });

  it("refuses a size it cannot read before anything is sent", async () => {
    const app = await showPage("/image/build?open=true", { build_image: () => null });
    await screen.findByRole("dialog");
    await fillForm("docker build -t app:1 -f /src/Dockerfile /src");
    fireEvent.change(screen.getByLabelText("Memory (e.g. 512m)"), { target: { value: "512 megs" } });
    fireEvent.click(screen.getByRole("button", { name: "Build Image" }));
    expect(await screen.findByText("Invalid value for Memory (e.g. 512m)")).toBeTruthy();
    expect(app.core.argsOf("calculate_relative_path")).toEqual([]);
    expect(app.core.argsOf("build_image")).toEqual([]);
  });

  it("keeps the paste when it is not a docker build line", async () => {
    await showPage("/image/build?open=true");
    await screen.findByRole("dialog");
    paste("docker run -t app:1 .");
    expect(await screen.findByText("Failed to parse docker build command")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Apply" })).toBeTruthy();
  });

  it("rebuilds from a record, and keeps Build disabled while the stored Dockerfile is missing", async () => {
    const app = await startApp({ "plugin:fs|exists": () => false, calculate_relative_path: () => "Dockerfile", "plugin:dialog|open": () => "/new/Dockerfile" });
    storeRecord(app.core, "r", "app:1", null, { build_params: JSON.stringify({ dockerfile_path: "/gone/Dockerfile", t: "app:1", labels: { b: "2", a: "1" }, extrahosts: "db:10.0.0.2" }) });
    await renderPage();
    await user().click(await screen.findByRole("button", { name: "Rebuild" }));
    expect(await screen.findByText("Dockerfile not found at this path. Please select a new file.")).toBeTruthy();
    const build = screen.getByRole("button", { name: "Build Image" }) as HTMLButtonElement;
    expect(build.disabled).toBe(true);
    expect(screen.getByDisplayValue("app:1")).toBeTruthy();
    expect((screen.getAllByRole("textbox", { name: "Key" }) as HTMLInputElement[]).map((i) => i.value)).toEqual(["a", "b"]);
    await user().click(screen.getAllByRole("button", { name: "Browse" })[0]);
    await waitFor(() => expect((screen.getByRole("button", { name: "Build Image" }) as HTMLButtonElement).disabled).toBe(false));
    expect(screen.queryByText("Dockerfile not found at this path. Please select a new file.")).toBeNull();
  });
});
