import { StrictMode, useEffect } from "react";
import { createRoot } from "react-dom/client";
import "../themes/index.css";
import { ThemeProvider } from "../themes/theme-provider";

function SpotlightApp() {
  useEffect(() => {
    document.documentElement.dataset.spotlight = "true";
    return () => {
      delete document.documentElement.dataset.spotlight;
    };
  }, []);
  return <main className="flex h-screen items-center justify-center rounded-[14px] border bg-popover text-sm text-muted-foreground">Command Palette</main>;
}

export function mount(root: HTMLElement): void {
  createRoot(root).render(
    <StrictMode>
      <ThemeProvider>
        <SpotlightApp />
      </ThemeProvider>
    </StrictMode>,
  );
}
