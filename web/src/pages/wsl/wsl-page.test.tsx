import { act, cleanup, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installDomShims } from "../../test/dom";
import { renderInFrame, startApp } from "../../test/render-app";
import { diskPercent, memoryPercent, RESOURCE_POLL_MS } from "./resource-monitor";

installDomShims();

const usage = {
  memoryTotalMb: 7937,
  memoryUsedMb: 520,
  diskTotal: "1006.9G",
  diskUsed: "1.4G",
  diskUsagePercent: "1%",
  processes: [
    { name: "dockerd", pid: "211", memoryKb: "61236" },
    { name: "containerd", pid: "180", memoryKb: "40120" },
  ],
};

async function showPage(answer: () => unknown) {
  const app = await startApp({ get_wsl_resource_usage: answer });
  const { default: WslPage } = await import("./wsl-page");
  const view = await renderInFrame(<WslPage />);
  return { ...app, view };
}

beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the WSL engine page", () => {
  it("shows the distribution's memory, disk and processes in the order received", async () => {
    await showPage(() => usage);
    expect(screen.getByRole("heading", { level: 1, name: "WSL2 Docker Engine" })).toBeTruthy();
    await screen.findByText("520 / 7937 MB (7%)");
    expect(screen.getByText("1.4G / 1006.9G (1%)")).toBeTruthy();
    expect(screen.getAllByRole("progressbar").map((b) => b.getAttribute("aria-valuenow"))).toEqual(["7", "1"]);
    const cells = screen.getAllByRole("cell").map((c) => c.textContent);
    expect(cells).toEqual(["dockerd", "211", "61236", "containerd", "180", "40120"]);
    expect(screen.getByRole("columnheader", { name: "Memory (KB)" })).toBeTruthy();
  });

  it("reads again every ten seconds while shown, keeps the last values on a failure, and stops when left", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let calls = 0;
    const { core, view } = await showPage(() => {
      calls += 1;
      if (calls === 2) throw { type: "Other", message: "get_wsl_resource_usage task failed: gone" };
      return { ...usage, memoryUsedMb: 500 + calls };
    });
    await screen.findByText("501 / 7937 MB (6%)");
    await act(() => vi.advanceTimersByTimeAsync(RESOURCE_POLL_MS));
    await waitFor(() => expect(calls).toBe(2));
    expect(screen.getByText("501 / 7937 MB (6%)")).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(RESOURCE_POLL_MS));
    await screen.findByText("503 / 7937 MB (6%)");
    view.unmount();
    const sent = core.commands().filter((c) => c === "get_wsl_resource_usage").length;
    await act(() => vi.advanceTimersByTimeAsync(3 * RESOURCE_POLL_MS));
    expect(core.commands().filter((c) => c === "get_wsl_resource_usage").length).toBe(sent);
  });

  it("computes the shares the bars show", () => {
    expect(memoryPercent({ ...usage, memoryTotalMb: 0 })).toBe(0);
    expect(memoryPercent({ ...usage, memoryTotalMb: 3, memoryUsedMb: 2 })).toBe(67);
    expect(diskPercent({ ...usage, diskUsagePercent: "37%" })).toBe(37);
    expect(diskPercent({ ...usage, diskUsagePercent: "0%" })).toBe(0);
    expect(diskPercent({ ...usage, diskUsagePercent: "n/a" })).toBe(0);
  });
});
