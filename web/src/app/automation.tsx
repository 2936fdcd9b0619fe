// What an end-to-end test reaches in the real window when WebDriver drives it (and only
// then): the stores, and the container page's dialogs mounted on their own, so features
// can be driven through their real interface before or beside the page that hosts them.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { TooltipProvider } from "../components/ui/tooltip";
import { createHostService } from "../db/host-service";
import { registryService } from "../db/registry-access";
import { ContainerDialogs } from "../pages/container/container-dialogs";
import { useContainerPage, type ContainerPageActions } from "../pages/container/list/container-page-context";
import { useAppStore } from "../stores/app";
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

function hooks() {
  let mounted = false;
  return {
    app: useAppStore,
    settings: useSettingsStore,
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
