import { act, cleanup, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installDomShims } from "../../test/dom";
import { installFakeCore, type FakeCore } from "../../test/fake-core";

installDomShims();

let core: FakeCore;

const totals = (cpu: number, memory: number) => ({
  containers: [],
  total_cpu_percent: cpu,
  total_memory_usage: memory,
  total_memory_limit: 0,
  total_network_rx: 2048,
  total_network_tx: 1024,
  total_block_read: 0,
  total_block_write: 512,
});

async function openDashboard(answers: Record<string, (a?: any) => unknown> = {}) {
  vi.resetModules();
  window.__TARNOWICK_OS_PLATFORM__ = "linux";
  core = installFakeCore({
    set_log_level: () => null,
    update_global_shortcut: () => null,
    list_container: () => [],
    overview_stats: () => ({ container: { total: 5, running: 3 }, image: { total: 7, size: 1536, in_use: 2 } }),
    docker_info: () => ({ ServerVersion: "20.10.24", OSType: "linux", Architecture: "x86_64", Driver: "vfs", NCPU: 8, MemTotal: 2 * 1024 ** 3, KernelVersion: "6.1.0" }),
    all_containers_stats: () => totals(150.04, 3 * 1024 ** 2),
    ...answers,
  });
  (await import("../../i18n")).initI18n();
  await (await import("../../stores/settings-store")).loadSettings();
  const { useAppStore } = await import("../../stores/app");
  const { MainApp, createAppRouter } = await import("../../app/main-app");
  const router = createAppRouter("/dashboard");
  render(<MainApp router={router} />);
  await screen.findByRole("heading", { level: 1, name: "Dashboard" }, { timeout: 10000 });
  return { router, useAppStore };
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the dashboard", () => {
  it("shows the engine's counts and information, with N/A for what the engine left out", async () => {
    const { useAppStore } = await openDashboard();
    expect(screen.getAllByText("Loading...")).toHaveLength(4);
    await act(async () => {
      await useAppStore.getState().fetchOverviewStats();
      await useAppStore.getState().fetchDockerInfo();
    });
    expect(screen.getByTestId("running-count").textContent).toBe("3");
    expect(screen.getByTestId("total-count").textContent).toBe("5 of total containers");
    expect(screen.getByText("1.5 KB")).toBeTruthy();
    expect(screen.getByText("Docker Version")).toBeTruthy();
    for (const text of ["20.10.24", "API: linux/x86_64", "vfs", "Cgroup: N/A", "8 CPUs", "Memory: 2 GB", "Kernel: 6.1.0"]) expect(screen.getByText(text)).toBeTruthy();
    expect(screen.getByText("N/A")).toBeTruthy(); // OperatingSystem
    act(() => useAppStore.setState({ currentRuntimeContext: { preference: "auto", detectedKind: "podman", composeSupported: true } }));
    // The host switcher beside the page shows the kind too; this is the engine card's title.
    expect(within(screen.getByTestId("engine-cards")).getByText("Podman")).toBeTruthy();
  });

  it("keeps the counts when the overview fails and the information when the engine is gone", async () => {
    const { useAppStore } = await openDashboard({
      overview_stats: () => {
        throw { type: "DockerApiError", message: "down" };
      },
      docker_info: () => {
        throw { type: "DockerApiError", message: "down" };
      },
    });
    act(() => useAppStore.setState({ containerStats: { total: 2, running: 1 }, dockerInfo: { ServerVersion: "old" } }));
    await act(async () => {
      await useAppStore.getState().fetchOverviewStats();
      await useAppStore.getState().fetchDockerInfo();
    });
    expect(screen.getByTestId("running-count").textContent).toBe("1");
    expect(screen.getByText("old")).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith("overviewStats error:", { type: "DockerApiError", message: "down" });
    expect(console.error).toHaveBeenCalledWith("Failed to fetch docker info:", { type: "DockerApiError", message: "down" });
  });

  it("polls every 2 s while shown and every 10 s again once left; the CPU headline may pass 100%", async () => {
    const { router, useAppStore } = await openDashboard();
    expect(screen.getByTestId("cpu-headline").textContent).toBe("0.0%");
    // The page sets its rate in an effect, which may run after its heading is found.
    await waitFor(() => expect(useAppStore.getState().resourceStatsPollingRate).toBe(2000));
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    act(() => useAppStore.getState().startResourceStatsPolling());
    await act(() => vi.advanceTimersByTimeAsync(0));
    await act(() => vi.advanceTimersByTimeAsync(4000));
    expect(core.argsOf("all_containers_stats")).toHaveLength(3);
    expect(screen.getByTestId("cpu-headline").textContent).toBe("150.0%");
    expect(screen.getByTestId("memory-headline").textContent).toBe("3 MB");
    expect(screen.getByText("2 KB")).toBeTruthy(); // download total, not a rate
    expect(document.querySelector("[data-chart-points]")?.getAttribute("data-chart-points")).toBe("3");

    await act(() => router.navigate("/image"));
    // The Images page loads on demand; the dashboard is left once it has. The wait is on the real clock
    // (only intervals are faked), so no polling time passes while the page loads.
    for (let waited = 0; useAppStore.getState().resourceStatsPollingRate !== 10000 && waited < 10000; waited += 20)
      await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(useAppStore.getState().resourceStatsPollingRate).toBe(10000);
    await act(() => vi.advanceTimersByTimeAsync(0));
    const before = core.argsOf("all_containers_stats").length;
    await act(() => vi.advanceTimersByTimeAsync(9999));
    expect(core.argsOf("all_containers_stats")).toHaveLength(before);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(core.argsOf("all_containers_stats")).toHaveLength(before + 1);
    useAppStore.getState().stopResourceStatsPolling();
  });
});
