import "./i18n-start";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { RouterProvider, createBrowserRouter, createMemoryRouter } from "react-router";
import "@xterm/xterm/css/xterm.css";
import { AppToaster } from "../components/app-toaster";
import { TooltipProvider } from "../components/ui/tooltip";
import { loadSettings } from "../stores/settings-store";
import { startAppStore } from "../stores/start-up";
import { ThemeProvider } from "../themes/theme-provider";
import { ErrorBoundary } from "./layout/error-boundary";
import { routeTable } from "./route-table";

export function MainApp({ router }: { router: ReturnType<typeof createBrowserRouter> }) {
  return (
    <ThemeProvider>
      <ErrorBoundary onReset={() => void router.navigate(router.state.location, { replace: true })}>
        <TooltipProvider delayDuration={300}>
          <RouterProvider router={router} />
        </TooltipProvider>
      </ErrorBoundary>
      <AppToaster position="bottom-right" duration={4000} visibleToasts={3} />
    </ThemeProvider>
  );
}

/** The router of the page; tests start one at a path of their choice. */
export function createAppRouter(initialPath?: string) {
  return initialPath === undefined ? createBrowserRouter(routeTable) : createMemoryRouter(routeTable, { initialEntries: [initialPath] });
}

export async function mount(root: HTMLElement): Promise<void> {
  // The window loads at "/index.html"; the router's paths start at "/".
  if (window.location.pathname.endsWith("/index.html")) window.history.replaceState(null, "", `/${window.location.search}`);
  // The frame is drawn at once, in English and the defaults; the stored settings follow
  // as soon as the core has read them, and only then does the store reach the engine.
  createRoot(root).render(
    <StrictMode>
      <MainApp router={createAppRouter()} />
    </StrictMode>,
  );
  await loadSettings();
  startAppStore();
  // Only a WebDriver session sees the test hooks.
  if (navigator.webdriver) void import("./automation").then((m) => m.installAutomationHooks());
}
