// What an end-to-end test reaches in the real window when WebDriver drives it (and only
// then): the stores, and the container page's dialogs mounted on their own, so features
// can be driven through their real interface before or beside the page that hosts them.
import { useState } from "react";
import { createRoot } from "react-dom/client";
import { TooltipProvider } from "../components/ui/overlays";
import { createHostService } from "../db/host-service";
import { registryService } from "../db/registry-access";
import { CommitDialog } from "../pages/container/commit-dialog";
import { CreateContainerDialog } from "../pages/container/create/create-container-dialog";
import { UpgradeDialogs } from "../pages/container/upgrade";
import { useAppStore } from "../stores/app";
import { useSettingsStore } from "../stores/settings-store";
import { ThemeProvider } from "../themes/theme-provider";

declare global {
  interface Window {
    __TARNOWICK_AUTOMATION__?: ReturnType<typeof hooks>;
  }
}

let openCommit: (name: string, state: string) => void = () => {};

function ContainerDialogs() {
  const [commit, setCommit] = useState<{ name: string; state: string } | null>(null);
  openCommit = (name, state) => setCommit({ name, state });
  return (
    <ThemeProvider>
      <TooltipProvider>
        <CreateContainerDialog />
        <UpgradeDialogs />
        <CommitDialog open={!!commit} onOpenChange={(open) => !open && setCommit(null)} name={commit?.name ?? ""} state={commit?.state ?? ""} />
      </TooltipProvider>
    </ThemeProvider>
  );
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
      createRoot(host).render(<ContainerDialogs />);
    },
    openCommitDialog: (name: string, state: string) => openCommit(name, state),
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
