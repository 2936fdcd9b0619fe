// What the layout starts when it mounts: navigation requests from the tray and the
// palette, the palette shortcut, page views and the start event.
import { useEffect, useRef, useState } from "react";
import { useLocation, useNavigate } from "react-router";
import { getVersion } from "../../api/app";
import { onSpotlightNavigate, onTrayNavigate } from "../../api/events";
import { isWindows, platform } from "../../api/os";
import { analyticsTracker } from "../../analytics/tracker";
import { updateGlobalShortcut } from "../../commands/shortcut";
import { useAppStore } from "../../stores/app";
import { onSettingsHydrated, settingsHydrated, useSettingsStore } from "../../stores/settings-store";
import { spotlightActions } from "../spotlight-route";
import { useWslDaemonToasts } from "./use-wsl-daemon-toasts";

export function applySpotlightRoute(route: string, navigate: (to: string) => void): void {
  const app = useAppStore.getState();
  for (const action of spotlightActions(route)) {
    switch (action.kind) {
      case "selectContainer":
        void useSettingsStore.getState().setLastSelectedContainerId(action.id);
        break;
      case "pendingImage":
        app.setPendingImageAction({ imageId: action.imageId, action: action.action });
        break;
      case "removeCompose":
        app.setComposeRemoveDialogProps({ projectName: action.projectName, containerCount: action.containerCount });
        app.setComposeRemoveDialogOpen(true);
        break;
      case "pendingNetwork":
        app.setPendingNetworkAction({ networkId: action.networkId, action: action.action });
        break;
      case "pendingVolume":
        app.setPendingVolumeAction({ volumeName: action.volumeName, action: action.action });
        break;
    }
  }
  navigate(route);
}

export function pageOf(pathname: string): string {
  return pathname.split("/").filter(Boolean)[0] ?? "dashboard";
}

export function useLayoutEffects(): void {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const shortcut = useSettingsStore.use.spotlightShortcut();
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;
  useWslDaemonToasts();

  useEffect(() => {
    if (!isWindows()) void useAppStore.getState().fetchContainers();
  }, []);

  // Before the settings are read the shortcut is only the default, which would replace
  // the stored one the core registered at start.
  const [settingsLoaded, setSettingsLoaded] = useState(settingsHydrated);
  useEffect(() => {
    if (settingsLoaded) return;
    const stop = onSettingsHydrated(() => setSettingsLoaded(true));
    if (settingsHydrated()) setSettingsLoaded(true);
    return stop;
  }, [settingsLoaded]);

  useEffect(() => {
    if (!settingsLoaded) return;
    updateGlobalShortcut(shortcut).catch((e) => console.error("update_global_shortcut error", e));
  }, [settingsLoaded, shortcut]);

  useEffect(() => {
    const stops = [
      onTrayNavigate((route) => navigateRef.current(route)),
      onSpotlightNavigate((route) => applySpotlightRoute(route, navigateRef.current)),
    ].map((listening) => listening.catch(() => null));
    return () => {
      for (const stop of stops) void stop.then((unlisten) => unlisten?.());
    };
  }, []);

  useEffect(() => {
    void analyticsTracker.waitForReady().then(() => analyticsTracker.track("page_view", { page: pageOf(pathname) }));
  }, [pathname]);

  useEffect(() => {
    void analyticsTracker.init().then(async () => {
      if (!analyticsTracker.isReady()) return;
      const version = await getVersion().catch(() => "");
      void analyticsTracker.track("app_launched", { version, os: platform() });
    });
  }, []);
}
