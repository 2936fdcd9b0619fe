import { cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installDomShims } from "../../test/dom";
import { installFakeCore } from "../../test/fake-core";

installDomShims();
beforeAll(async () => {
  await import("../../app/main-app");
  await import("./size-page");
}, 120000);
beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(cleanup);

const id = `sha256:${"abc123".padEnd(64, "0")}`;
const layer = (Size: number, CreatedBy: string) => ({ Id: "<missing>", Created: 0, CreatedBy, Tags: [], Size, Comment: "" });

async function renderSize(path: string, answers: Record<string, (args?: any) => unknown>) {
  vi.resetModules();
  window.__TARNOWICK_OS_PLATFORM__ = "linux";
  const core = installFakeCore({ set_log_level: () => null, update_global_shortcut: () => null, list_image: () => [{ Id: id, RepoTags: ["user/app:1.0"] }], ...answers });
  (await import("../../i18n")).initI18n();
  await (await import("../../stores/settings-store")).loadSettings();
  await (await import("../../stores/app")).useAppStore.getState().fetchImages();
  const { MainApp, createAppRouter } = await import("../../app/main-app");
  render(<MainApp router={createAppRouter(path)} />);
  await screen.findByRole("heading", { level: 1, name: "Image Size Analysis" }, { timeout: 10000 });
  return core;
}

describe("the size analysis page", () => {
  it("asks for an image when opened without one", async () => {
    const core = await renderSize("/image/size", {});
    expect(screen.getAllByText("Select an image to analyze").length).toBeGreaterThan(0);
    expect(core.argsOf("image_history")).toHaveLength(0);
  });

  it("shows the layers with size in the bar and legend, and every layer in the table", async () => {
    const core = await renderSize(`/image/size?id=${encodeURIComponent(id)}`, {
      image_history: () => [layer(0, "CMD [\"sh\"]"), layer(3 * 1024 * 1024, "RUN big"), layer(1024, "COPY . /ctx")],
      inspect_image: () => ({ Id: id }),
      "plugin:dialog|save": () => null,
    });
    const legend = await screen.findByTestId("size-legend");
    expect(within(legend).getAllByRole("listitem")).toHaveLength(2);
    // The small layer is under 5 %: its segment carries no number.
    const bar = screen.getByTestId("size-bar");
    expect(Array.from(bar.children).map((c) => c.textContent)).toEqual(["2", ""]);
    expect(screen.getByText("Layer Details (3 layers)")).toBeTruthy();
    expect(screen.getByText("RUN big")).toBeTruthy();
    expect(core.argsOf("image_history")[0]).toEqual({ image: id });
    await waitFor(() => expect(core.argsOf("inspect_image")).toHaveLength(1));
    await userEvent.click(screen.getByRole("button", { name: "Export" }));
    await userEvent.click(await screen.findByText("Export as JSON"));
    await waitFor(() => expect(core.argsOf("plugin:dialog|save")).toHaveLength(1));
    expect(core.argsOf("plugin:dialog|save")[0]).toMatchObject({ defaultPath: "user-app-1.0-analysis.json" });
  });

  it("reports a failed layer load and shows no layers", async () => {
    await renderSize(`/image/size?id=${encodeURIComponent(id)}`, {
      image_history: () => {
        throw { type: "DockerApiError", message: "no such image" };
      },
      inspect_image: () => null,
    });
    expect(await screen.findByText("Failed to load image layers: no such image")).toBeTruthy();
    expect(screen.getByText("No layer information available")).toBeTruthy();
  });
});
