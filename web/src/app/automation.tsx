// What an end-to-end test reaches in the real window when WebDriver drives it (and only
// then): the stores, and the container page's dialogs mounted on their own, so features
// can be driven through their real interface before or beside the page that hosts them;
// for the benchmarks, the Kubernetes object cache and a plain list to measure tables against.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { TooltipProvider } from "../components/ui/tooltip";
import { VirtualList } from "../components/virtual-list";
import { createHostService } from "../db/host-service";
import { registryService } from "../db/registry-access";
import { ContainerDialogs } from "../pages/container/container-dialogs";
import { useContainerPage, type ContainerPageActions } from "../pages/container/list/container-page-context";
import { useAppStore } from "../stores/app";
import { k8sObjects } from "../stores/app/k8s/object-cache";
import { useSettingsStore } from "../stores/settings-store";
import { ThemeProvider } from "../themes/theme-provider";

declare global {
  interface Window {
    __TARNOWICK_AUTOMATION__?: ReturnType<typeof hooks>;
  }
}

let dialogs: ContainerPageActions | null = null;

/** Hands the openers of the mounted dialogs to the test, as the page hands them to its rows. */
function Openers() {
  dialogs = useContainerPage();
  return null;
}

function mountedDialogs(): ContainerPageActions {
  if (!dialogs) throw new Error("mountContainerDialogs() first");
  return dialogs;
}

/** A plain `VirtualList` of `count` rows of text in a fixed box over the page; returns its scrolling element. */
function mountPlainList(count: number, box: { left: number; top: number; width: number; height: number }): HTMLElement {
  const host = document.createElement("div");
  host.id = "plain-list";
  host.style.cssText = `position:fixed;z-index:9999;display:flex;flex-direction:column;left:${box.left}px;top:${box.top}px;width:${box.width}px;height:${box.height}px`;
  document.body.appendChild(host);
  const root = createRoot(host);
  const items = Array.from({ length: count }, (_, i) => i);
  flushSync(() =>
    root.render(
      <VirtualList
        items={items}
        rowHeight={40}
        getKey={(i) => i}
        className="bg-background text-sm"
        renderRow={(i) => <div className="flex h-10 items-center gap-6 border-b px-2 whitespace-nowrap">bulk-{i} 2 keys 5m</div>}
      />,
    ),
  );
  host.addEventListener("plain-list-remove", () => {
    root.unmount();
    host.remove();
  });
  return host.firstElementChild as HTMLElement;
}

function hooks() {
  let mounted = false;
  return {
    app: useAppStore,
    settings: useSettingsStore,
    /** The page's one Kubernetes object cache (what the live lists hold). */
    k8sObjects,
    mountPlainList,
    unmountPlainList: () => document.getElementById("plain-list")?.dispatchEvent(new Event("plain-list-remove")),
    /** Mounts the container page's dialogs once. */
    mountContainerDialogs() {
      if (mounted) return;
      mounted = true;
      const host = document.createElement("div");
      document.body.appendChild(host);
      const root = createRoot(host);
      // Drawn at once, so the openers are there when this returns.
      flushSync(() =>
        root.render(
          <ThemeProvider>
            <TooltipProvider>
              <ContainerDialogs>
                <Openers />
              </ContainerDialogs>
            </TooltipProvider>
          </ThemeProvider>,
        ),
      );
    },
    /** The openers of the mounted dialogs: openCreate(cloneSource?), openUpgrade(container), openRollback(container)… */
    get containerDialogs(): ContainerPageActions {
      return mountedDialogs();
    },
    openCommitDialog: (name: string, state: string) => mountedDialogs().openCommit({ name, state }),
    /** The host and registry services on the page's own database handle. */
    async databaseServices() {
      const store = useAppStore.getState();
      if (!store.dbInstance) await store.initDBInstance();
      return { hosts: createHostService(useAppStore.getState().dbInstance!), registries: registryService() };
    },
  };
}

export function installAutomationHooks(): void {
  window.__TARNOWICK_AUTOMATION__ = hooks();
}
