import { act, cleanup, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installDomShims } from "../../test/dom";
import { renderInFrame, startApp } from "../../test/render-app";

installDomShims();

const rows = {
  web: [
    { pid: "4242", user: "root", time: "0:00", command: "nginx: master process" },
    { pid: "4250", user: "www-data", time: "0:01", command: "nginx: worker process" },
  ],
  db: [{ pid: "77", user: "postgres", time: "1:02", command: "postgres -D /data" }],
};

async function showPage(answers: Parameters<typeof startApp>[0] = {}) {
  const app = await startApp({ container_top: (a: any) => rows[a.containerId as keyof typeof rows] ?? [], ...answers });
  const { default: ProcessPage } = await import("./process-page");
  await renderInFrame(<ProcessPage />);
  return app;
}

beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
afterEach(cleanup);

describe("the process page", () => {
  it("sends nothing without a selected container and says so", async () => {
    const { core } = await showPage();
    expect(screen.getByRole("heading", { level: 1, name: "Process" })).toBeTruthy();
    expect(screen.getAllByRole("columnheader").map((h) => h.textContent)).toEqual(["PID", "User", "TIME", "COMMAND"]);
    expect(screen.getByText("No processes found.")).toBeTruthy();
    expect(core.commands()).not.toContain("container_top");
  });

  it("lists the selected container's processes in the engine's order, and follows the selection", async () => {
    const { core, useSettingsStore } = await showPage();
    await act(() => useSettingsStore.getState().setLastSelectedContainerId("web"));
    await screen.findByText("nginx: master process");
    const cells = screen.getAllByRole("cell").map((c) => c.textContent);
    expect(cells).toEqual(["4242", "root", "0:00", "nginx: master process", "4250", "www-data", "0:01", "nginx: worker process"]);
    await act(() => useSettingsStore.getState().setLastSelectedContainerId("db"));
    await screen.findByText("postgres -D /data");
    expect(screen.queryByText("nginx: master process")).toBeNull();
    expect(core.argsOf("container_top")).toEqual([{ containerId: "web" }, { containerId: "db" }]);
  });

  it("never shows one container's processes as another's: a failed request for the new one shows none", async () => {
    let fail = false;
    const { useSettingsStore, core } = await showPage({
      container_top: (a: any) => {
        if (fail) throw { type: "Other", message: "Failed to get top processes: Docker responded with status code 409: is not running" };
        return rows[a.containerId as keyof typeof rows];
      },
    });
    await act(() => useSettingsStore.getState().setLastSelectedContainerId("web"));
    await screen.findByText("nginx: master process");
    fail = true;
    await act(() => useSettingsStore.getState().setLastSelectedContainerId("db"));
    await waitFor(() => expect(core.argsOf("container_top")).toHaveLength(2));
    expect(screen.queryByText("nginx: master process")).toBeNull();
    expect(screen.getByText("No processes found.")).toBeTruthy();
    // Back on the first container, its own rows come again.
    fail = false;
    await act(() => useSettingsStore.getState().setLastSelectedContainerId("web"));
    await screen.findByText("nginx: master process");
  });
});
