import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PruneSummary, SystemDfSummary } from "../../commands/system";
import { installDomShims } from "../../test/dom";
import { installFakeCore, type FakeCore } from "../../test/fake-core";
import { dfUsage, percentText, prunedCounts, pruneEstimate, sumOf } from "./df-totals";
import { containerName, createdText } from "./storage-tables";

installDomShims();
beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
afterEach(cleanup);

const MB = 1024 * 1024;
const DF: SystemDfSummary = {
  images: [
    { id: "sha256:a", repository: "app", tag: "latest", size: 100 * MB, sharedSize: 0, uniqueSize: 100 * MB, containers: 1 },
    { id: "sha256:b", repository: "<none>", tag: "<none>", size: 50 * MB, sharedSize: 0, uniqueSize: 50 * MB, containers: 0 },
  ],
  containers: [
    { id: "1111111111111111", names: ["/web"], image: "app", sizeRw: 2 * MB, sizeRootFs: 102 * MB, state: "running" },
    { id: "2222222222222222aaaa", names: [], image: "app", sizeRw: 3 * MB, sizeRootFs: 103 * MB, state: "exited" },
  ],
  volumes: [
    { name: "data", driver: "local", size: 10 * MB, refCount: 0 },
    { name: "nousage", driver: "local", size: -1, refCount: -1 },
  ],
  buildCache: [
    { id: "abcdefghijklmnopqrstuvwxyz", type: "regular", size: 4 * MB, inUse: false, shared: true, createdAt: "" },
    { id: "b2", type: "", size: 1 * MB, inUse: true, shared: false, createdAt: "2024-05-01T10:20:30Z" },
  ],
};
const EMPTY: SystemDfSummary = { images: [], containers: [], volumes: [], buildCache: [] };
const ALL = { containers: true, images: true, networks: true, volumes: true, buildCache: true };
const zero = { count: 0, spaceReclaimed: 0 };

describe("disk usage figures", () => {
  it("totals and reclaimable sizes per kind: unused images, stopped containers, unreferenced volumes, idle cache", () => {
    const u = dfUsage(DF);
    expect(u.images).toEqual({ count: 2, total: 150 * MB, reclaimable: 50 * MB });
    expect(u.containers).toEqual({ count: 2, total: 5 * MB, reclaimable: 3 * MB });
    // A volume without usage data counts as empty (and is not unreferenced: -1).
    expect(u.volumes).toEqual({ count: 2, total: 10 * MB, reclaimable: 10 * MB });
    expect(u.buildCache).toEqual({ count: 2, total: 5 * MB, reclaimable: 4 * MB });
    expect(sumOf(u, "total")).toBe(170 * MB);
    expect(percentText(sumOf(u, "reclaimable"), sumOf(u, "total"))).toBe("39.4%");
    expect(percentText(0, 0)).toBe("0%");
  });

  it("the estimate counts the ticked kinds only; networks free nothing", () => {
    const u = dfUsage(DF);
    expect(pruneEstimate(u, { ...ALL, buildCache: false })).toBe(63 * MB);
    expect(pruneEstimate(u, { containers: false, images: false, networks: true, volumes: false, buildCache: true })).toBe(4 * MB);
    expect(pruneEstimate(u, { containers: false, images: false, networks: true, volumes: false, buildCache: false })).toBe(0);
  });

  it("names the pruned kinds that lost something, containers first", () => {
    const s: PruneSummary = { containers: { count: 2, spaceReclaimed: 9 }, images: zero, networks: { count: 1, spaceReclaimed: 0 }, volumes: zero, buildCache: zero, totalReclaimed: 9 };
    expect(prunedCounts(s)).toEqual([{ kind: "containers", count: 2 }, { kind: "networks", count: 1 }]);
  });

  it.each([
    [{ names: ["/web"], id: "x" }, "web"],
    [{ names: ["//double"], id: "x" }, "double"],
    [{ names: [], id: "0123456789abcdef" }, "0123456789ab"],
  ])("container %j is shown as %s", (c, name) => expect(containerName({ image: "", sizeRw: 0, sizeRootFs: 0, state: "", ...c })).toBe(name));

  it("an empty creation time shows -", () => {
    expect(createdText("")).toBe("-");
    expect(createdText("2024-05-01T10:20:30Z")).toMatch(/^2024-05-01 \d\d:20:30$/);
  });
});

describe("storage page", () => {
  let core: FakeCore;

  async function renderPage(answers: Record<string, (a?: any) => unknown>) {
    vi.resetModules();
    core = installFakeCore({ set_log_level: () => null, ...answers });
    (await import("../../i18n")).initI18n();
    await (await import("../../stores/settings-store")).loadSettings();
    const { ThemeProvider } = await import("../../themes/theme-provider");
    const { default: StoragePage } = await import("./storage-page");
    const { Toaster } = await import("sonner");
    render(
      <ThemeProvider>
        <StoragePage />
        <Toaster />
      </ThemeProvider>,
    );
  }

  it("an engine without anything shows 0 B, 0% and No data", async () => {
    await renderPage({ system_df: () => EMPTY });
    expect(await screen.findByTestId("usage-total")).toHaveProperty("textContent", "0 B");
    expect(screen.getByText(/reclaimable \(0%\)/)).toBeTruthy();
    expect(screen.getByText("No data")).toBeTruthy();
  });

  it("shows the rows of the chosen kind: N/A for a volume without usage data", async () => {
    await renderPage({ system_df: () => DF });
    const images = await screen.findByTestId("table-images");
    expect(within(images).getByText("<none>", { selector: "td" })).toBeTruthy();
    fireEvent.click(screen.getAllByRole("button", { pressed: false }).find((b) => b.dataset.kind === "volumes")!);
    const volumes = await screen.findByTestId("table-volumes");
    expect(within(volumes).getAllByText("N/A")).toHaveLength(2);
  });

  it("the refresh button turns and is disabled while any fetch runs, the page's own first one included", async () => {
    let answer: (df: SystemDfSummary) => void = () => {};
    await renderPage({ system_df: () => new Promise<SystemDfSummary>((resolve) => (answer = resolve)) });
    const refresh = screen.getByRole("button", { name: /Refresh/ });
    expect(refresh).toHaveProperty("disabled", true);
    expect(refresh.querySelector("svg")?.getAttribute("class")).toContain("animate-spin");
    answer(DF);
    await waitFor(() => expect(refresh).toHaveProperty("disabled", false));
    expect(refresh.querySelector("svg")?.getAttribute("class")).not.toContain("animate-spin");
    expect(await screen.findByTestId("table-images")).toBeTruthy();
  });

  it("a first fetch that fails offers a retry", async () => {
    await renderPage({
      system_df: () => {
        throw { type: "DockerApiError", message: "Docker responded with status code 500: boom" };
      },
    });
    expect(await screen.findByText("Failed to load storage data")).toBeTruthy();
    expect(screen.getByRole("button", { name: /Retry/ })).toBeTruthy();
  });

  it("prunes the ticked kinds, says what went, and keeps the dialog and its choices when the engine refuses", async () => {
    let refuse = true;
    await renderPage({
      system_df: () => DF,
      system_prune: () => {
        if (refuse) throw { type: "DockerApiError", message: "Docker responded with status code 409: a prune is already running" };
        return { containers: { count: 1, spaceReclaimed: 3 * MB }, images: { count: 2, spaceReclaimed: 50 * MB }, networks: zero, volumes: zero, buildCache: zero, totalReclaimed: 53 * MB };
      },
    });
    fireEvent.click(await screen.findByRole("button", { name: /System Prune/ }));
    expect(screen.getByTestId("prune-estimate").textContent).toBe("63 MB");
    fireEvent.click(screen.getByText("Advanced Options"));
    fireEvent.click(screen.getByLabelText("Volumes"));
    expect(screen.getByTestId("prune-estimate").textContent).toBe("53 MB");

    fireEvent.click(screen.getByRole("button", { name: "Prune" }));
    expect(await screen.findByText("System prune failed")).toBeTruthy();
    expect(screen.getByText("Docker responded with status code 409: a prune is already running")).toBeTruthy();
    expect(screen.getByRole("dialog")).toBeTruthy();
    expect(core.argsOf("system_prune")[0].options).toEqual({ containers: true, images: true, networks: true, volumes: false, buildCache: false });

    refuse = false;
    fireEvent.click(screen.getByRole("button", { name: "Prune" }));
    expect(await screen.findByText("Reclaimed 53 MB")).toBeTruthy();
    expect(screen.getByText("1 container(s), 2 image(s)")).toBeTruthy();
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(core.argsOf("system_prune")[1].options.volumes).toBe(false);
    expect(core.commands().filter((c) => c === "system_df").length).toBeGreaterThanOrEqual(2);
  });
});
