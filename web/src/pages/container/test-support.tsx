// Renders the main window at a container route over the fake core, with the store's
// lists read from it the way the application's start does.
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, vi } from "vitest";
import type { ComposeProject } from "../../commands/compose";
import type { ContainerSummary } from "../../commands/container";
import { installDomShims } from "../../test/dom";
import { installFakeCore } from "../../test/fake-core";
import { renderInFrame } from "../../test/render-app";
import type { ContainerPageActions } from "./list/container-page-context";

type Answer = (args?: any) => unknown;

export const container = (id: string, name: string, state: string, extra: Partial<ContainerSummary> = {}): ContainerSummary => ({
  Id: id.padEnd(64, "0"),
  Names: name ? [name] : [],
  Image: "tarnowick-test:latest",
  State: state,
  Status: state === "running" ? "Up 2 minutes" : "Exited (0) 1 minute ago",
  Created: Math.floor(Date.now() / 1000) - 600,
  Ports: [],
  Labels: {},
  ...extra,
});

export async function renderContainerApp(
  path: string,
  { containers = [] as ContainerSummary[], projects = [] as ComposeProject[], answers = {} as Record<string, Answer>, settings = {} as Record<string, unknown> } = {},
) {
  vi.resetModules();
  window.__TARNOWICK_OS_PLATFORM__ = "linux";
  const core = installFakeCore({
    set_log_level: () => null,
    set_current_container_id: () => null,
    update_global_shortcut: () => null,
    // Without "all" the engine lists the running containers only.
    list_container: (a?: any) => (a?.options?.all ? containers : containers.filter((c) => c.State === "running")),
    list_compose_projects: () => projects,
    ...answers,
  });
  if (Object.keys(settings).length) core.store.set("persist", settings);
  (await import("../../i18n")).initI18n();
  const settingsStore = await import("../../stores/settings-store");
  await settingsStore.loadSettings();
  const { useAppStore } = await import("../../stores/app");
  await useAppStore.getState().refreshContainerLists();
  const { MainApp, createAppRouter } = await import("../../app/main-app");
  const router = createAppRouter(path);
  render(<MainApp router={router} />);
  await screen.findByText("Tarnowick");
  // The page's own code arrives on first use.
  await screen.findByRole("heading", { level: 1, name: path.startsWith("/info") ? "Inspect" : "Containers" }, { timeout: 10000 });
  const { useContainerPageStore } = await import("./container-page-store");
  return { core, router, useAppStore, pageStore: useContainerPageStore, settings: settingsStore.useSettingsStore };
}

/** Mounts the container page's dialogs on their own, over a started store; resolves to the openers the page's rows use. */
export async function renderContainerDialogs(): Promise<ContainerPageActions> {
  const { ContainerDialogs } = await import("./container-dialogs");
  const { useContainerPage } = await import("./list/container-page-context");
  let actions: ContainerPageActions | undefined;
  function Openers() {
    actions = useContainerPage();
    return null;
  }
  await renderInFrame(
    <ContainerDialogs>
      <Openers />
    </ContainerDialogs>,
  );
  return actions as ContainerPageActions;
}

/** Loads (and so transforms) the window's modules once, outside any single test's time limit. */
async function warmUp(): Promise<void> {
  await import("../../app/main-app");
  await import("./container-page");
  await import("./inspect/inspect-page");
}

/** The frame of a test file of the container pages. */
export function setUpContainerTests(): void {
  installDomShims();
  beforeAll(warmUp, 120000);
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.clear();
  });
  afterEach(cleanup);
}
