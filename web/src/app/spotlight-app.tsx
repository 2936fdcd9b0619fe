// The command-palette window's page: no settings or application store of its own,
// only the palette, the theme it shares with the main window, and its toasts.
import "./spotlight-i18n-start";
import { StrictMode, useEffect } from "react";
import { createRoot } from "react-dom/client";
import { CommandPalette } from "../features/spotlight/command-palette";
import { AppToaster } from "../components/app-toaster";
import { ThemeProvider } from "../themes/theme-provider";

export function SpotlightApp() {
  useEffect(() => {
    document.documentElement.dataset.spotlight = "true";
    return () => {
      delete document.documentElement.dataset.spotlight;
    };
  }, []);
  return (
    <ThemeProvider>
      <CommandPalette />
      <AppToaster position="bottom-center" duration={3000} visibleToasts={2} />
    </ThemeProvider>
  );
}

export function mount(root: HTMLElement): void {
  createRoot(root).render(
    <StrictMode>
      <SpotlightApp />
    </StrictMode>,
  );
}
