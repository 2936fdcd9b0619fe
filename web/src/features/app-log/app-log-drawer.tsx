// The app log drawer the layout mounts: it keeps the core's records from the start,
// and fetches its panel the first time it opens (the panel is no part of the first paint).
import { Suspense, lazy, useRef } from "react";
import { useAppStore } from "../../stores/app";
import { useLogFeed } from "./use-log-feed";

const AppLogPanel = lazy(() => import("./app-log-panel"));

export function AppLogDrawer() {
  useLogFeed();
  const open = useAppStore.use.appLogShow();
  // Once shown the panel stays mounted, so its filters and search last as long as the page.
  const opened = useRef(false);
  if (open) opened.current = true;
  if (!opened.current) return null;
  return (
    <Suspense fallback={null}>
      <AppLogPanel />
    </Suspense>
  );
}
