import { cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { ImageSummary } from "../../commands/image";
import { installDomShims } from "../../test/dom";
import { installFakeCore } from "../../test/fake-core";

installDomShims();
beforeAll(async () => {
  await import("../../app/main-app");
  await import("./image-page");
}, 120000);
beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  localStorage.clear();
});
afterEach(cleanup);

const image = (id: string, RepoTags: string[], extra: Partial<ImageSummary> = {}): ImageSummary => ({
  Id: `sha256:${id.padEnd(64, "0")}`,
  RepoTags,
  Size: 1024 * 1024,
  Created: Math.floor(Date.now() / 1000) - 3600,
  Labels: {},
  ...extra,
});

const web = image("aaa111", ["web:1", "web:latest"], { Labels: { maintainer: "team" } });
const db = image("bbb222", ["postgres:16"]);
const dangling = image("ccc333", []);

async function renderImages(images: ImageSummary[], answers: Record<string, (args?: any) => unknown> = {}) {
  vi.resetModules();
  window.__TARNOWICK_OS_PLATFORM__ = "linux";
  const core = installFakeCore({ set_log_level: () => null, update_global_shortcut: () => null, list_image: () => images, ...answers });
  (await import("../../i18n")).initI18n();
  await (await import("../../stores/settings-store")).loadSettings();
  const { useAppStore } = await import("../../stores/app");
  await useAppStore.getState().fetchImages();
  const { MainApp, createAppRouter } = await import("../../app/main-app");
  render(<MainApp router={createAppRouter("/image")} />);
  await screen.findByRole("heading", { level: 1, name: "Images" }, { timeout: 10000 });
  const { useImagePageStore } = await import("./image-page-store");
  return { core, useAppStore, pageStore: useImagePageStore };
}

const rowOf = async (text: string) => (await screen.findByText(text, { selector: "[data-slot=badge] *, [data-slot=badge]" })).closest("tr") as HTMLElement;

async function openMenu(text: string) {
  const row = await rowOf(text);
  await userEvent.click(within(row).getByRole("button", { name: "open image actions menu" }));
  return screen.findByRole("menu");
}

describe("the Images page", () => {
  it("lists the images with their tags, searches ignoring case and shows the empty state", async () => {
    await renderImages([web, db, dangling]);
    expect(await screen.findByText("web:1")).toBeTruthy();
    expect(screen.getByText("aaa111000000")).toBeTruthy();
    const search = screen.getByPlaceholderText("Search images by tag or ID...");
    await userEvent.type(search, "POSTGRES");
    await waitFor(() => expect(screen.queryByText("web:1")).toBeNull());
    expect(screen.getByText("postgres:16")).toBeTruthy();
    await userEvent.clear(search);
    await userEvent.type(search, "nothing-like-this");
    expect(await screen.findByText("No images found.")).toBeTruthy();
  });

  it("offers Remove Tag only for two tags and tags with the repository's port kept", async () => {
    const { core } = await renderImages([web, db], { tag_image: () => null });
    let menu = await openMenu("postgres:16");
    expect(within(menu).queryByText("Remove Tag")).toBeNull();
    await userEvent.keyboard("{Escape}");
    menu = await openMenu("web:1");
    expect(within(menu).getByText("Remove Tag")).toBeTruthy();
    await userEvent.click(within(menu).getByText("Tag Image"));
    const input = await screen.findByPlaceholderText("repository:tag (e.g., myapp:latest)");
    await userEvent.type(input, "localhost:5000/App:1{Enter}");
    await waitFor(() => expect(core.argsOf("tag_image")).toHaveLength(1));
    expect(core.argsOf("tag_image")[0]).toEqual({ image: web.Id, options: { repo: "localhost:5000/app", tag: "1" } });
    expect(await screen.findByText("Image tagged as localhost:5000/app:1")).toBeTruthy();
  });

  it("refuses an empty tag without asking the core", async () => {
    const { core } = await renderImages([db]);
    const menu = await openMenu("postgres:16");
    await userEvent.click(within(menu).getByText("Tag Image"));
    await userEvent.type(await screen.findByPlaceholderText("repository:tag (e.g., myapp:latest)"), "   {Enter}");
    expect(await screen.findByText("Tag cannot be empty")).toBeTruthy();
    expect(core.argsOf("tag_image")).toHaveLength(0);
  });

  it("removes with force and shows the engine's refusal by its message", async () => {
    const { core } = await renderImages([db], {
      remove_image: () => {
        throw { type: "DockerApiError", message: "Docker responded with status code 409: conflict" };
      },
    });
    const menu = await openMenu("postgres:16");
    await userEvent.click(within(menu).getByText("Remove"));
    const dialog = await screen.findByRole("alertdialog");
    await userEvent.click(within(dialog).getByRole("button", { name: "Remove" }));
    expect(await screen.findByText("Failed to remove image: Docker responded with status code 409: conflict")).toBeTruthy();
    expect(core.argsOf("remove_image")[0]).toEqual({ image: db.Id, options: { force: true } });
  });

  it("deletes a batch and reports a partial failure", async () => {
    const { pageStore } = await renderImages([web, db, dangling], {
      remove_image: (a: any) => {
        if (a.image === db.Id) throw { type: "DockerApiError", message: "in use" };
        return null;
      },
    });
    pageStore.getState().setBatchMode(true);
    await userEvent.click(await screen.findByRole("checkbox", { name: "Select all" }));
    await userEvent.click(screen.getByRole("button", { name: /Delete/ }));
    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getByText("sha256:ccc333".slice(7).padEnd(12, "0"))).toBeTruthy();
    await userEvent.click(within(dialog).getByRole("button", { name: "Delete" }));
    expect(await screen.findByText("2 succeeded, 1 failed.")).toBeTruthy();
  });

  it("prunes in the background and reports the figures in its task", async () => {
    const { core, useAppStore } = await renderImages([dangling], {
      prune_images: () => ({ images_deleted: ["sha256:x", ""], space_reclaimed: 5 * 1024 * 1024 }),
    });
    await userEvent.click(screen.getByRole("button", { name: "Prune" }));
    const dialog = await screen.findByRole("alertdialog");
    await userEvent.click(within(dialog).getByRole("button", { name: "Prune" }));
    await waitFor(() => expect(useAppStore.getState().tasks[0]?.status).toBe("completed"));
    expect(useAppStore.getState().tasks[0].message).toBe("Pruned 2 images, freed 5.00 MB");
    expect(core.argsOf("prune_images")[0]).toEqual({});
  });

  it("runs the palette's inspect for its image once its row is shown", async () => {
    const { useAppStore } = await renderImages([db], { inspect_image: () => ({ Id: db.Id, Os: "linux" }) });
    useAppStore.getState().setPendingImageAction({ imageId: db.Id, action: "inspect" });
    expect(await screen.findByText("Image Details")).toBeTruthy();
    expect(useAppStore.getState().pendingImageAction).toBeNull();
  });
});
