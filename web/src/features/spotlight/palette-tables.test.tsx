// The palette's page carries only the base translation tables: in every language it
// must read exactly as it would with the main window's full tables.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeCore } from "../../test/fake-core";
import { installDomShims } from "../../test/dom";

installDomShims();

const LISTS = {
  get_current_runtime_context: () => ({ preference: "auto", detectedKind: "docker", composeSupported: true }),
  list_container: () => [{ Id: "c1", Names: ["/web"], State: "running" }, { Id: "c2", Names: ["/db"], State: "exited" }],
  list_image: () => [{ Id: "sha256:" + "a".repeat(64), RepoTags: ["shop:1"], Size: 2048 }],
  list_networks: () => [{ Id: "n1", Name: "backend" }],
  list_volumes: () => [{ Name: "data" }],
  list_compose_projects: () => [{ name: "shop", status: "partial", workingDir: "/srv/shop", configFiles: "compose.yml", containerCount: 2, runningCount: 1 }],
  navigate_main_window: () => null,
  start_spotlight_drag: () => null,
  "plugin:window|hide": () => null,
};

// The text of the root page and of each object's action page, in `language`.
async function readPalette(language: string, fullTables: boolean): Promise<string[]> {
  vi.resetModules();
  window.__TARNOWICK_OS_PLATFORM__ = "linux";
  const core = installFakeCore(LISTS);
  core.store.set("persist", { language });
  const { SpotlightApp } = await import("../../app/spotlight-app");
  // The palette's bundle has set up its own tables on import; these replace them.
  if (fullTables) (await import("../../i18n")).initI18n();
  const { i18n } = await import("../../i18n/instance");
  render(<SpotlightApp />);
  await screen.findByText("web");
  await screen.findByText("shop");
  await vi.waitFor(() => expect(i18n.language).toBe(language));
  const texts = [document.body.textContent ?? ""];
  for (const name of ["web", "db", "shop:1", "shop", "backend", "data"]) {
    fireEvent.click(await screen.findByText(name));
    texts.push(document.body.textContent ?? "");
    await act(async () => {
      fireEvent.keyDown(screen.getByRole("combobox"), { key: "Escape" });
    });
  }
  cleanup();
  return texts;
}

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe("the palette's own tables", () => {
  it.each(["en", "zh", "ja", "es"])("give the same texts as the full tables in %s", async (language) => {
    const full = await readPalette(language, true);
    const own = await readPalette(language, false);
    expect(own).toEqual(full);
    // The walk did open each action page.
    expect(full.slice(1).filter((text) => text !== full[0])).toHaveLength(6);
  });
});
