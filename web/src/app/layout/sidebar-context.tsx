// Expanded or collapsed to icons, and on narrow windows a slide-over sheet.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";

export const NARROW_WIDTH = 768;

interface SidebarState {
  state: "expanded" | "collapsed";
  isMobile: boolean;
  openMobile: boolean;
  setOpenMobile(open: boolean): void;
  toggleSidebar(): void;
}

const SidebarContext = createContext<SidebarState | null>(null);

function useIsNarrow(): boolean {
  const [narrow, setNarrow] = useState(() => window.innerWidth < NARROW_WIDTH);
  useEffect(() => {
    const onResize = () => setNarrow(window.innerWidth < NARROW_WIDTH);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return narrow;
}

export function SidebarProvider({ children }: { children: ReactNode }) {
  const isMobile = useIsNarrow();
  const [expanded, setExpanded] = useState(true);
  const [openMobile, setOpenMobile] = useState(false);

  const toggleSidebar = useCallback(() => {
    if (isMobile) setOpenMobile((open) => !open);
    else setExpanded((open) => !open);
  }, [isMobile]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key.toLowerCase() === "b" && (event.ctrlKey || event.metaKey)) {
        event.preventDefault();
        toggleSidebar();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [toggleSidebar]);

  const value = useMemo<SidebarState>(
    () => ({ state: expanded ? "expanded" : "collapsed", isMobile, openMobile, setOpenMobile, toggleSidebar }),
    [expanded, isMobile, openMobile, toggleSidebar],
  );
  return <SidebarContext.Provider value={value}>{children}</SidebarContext.Provider>;
}

export function useSidebar(): SidebarState {
  const value = useContext(SidebarContext);
  if (!value) throw new Error("useSidebar needs a SidebarProvider above it");
  return value;
}

/** True while the sidebar shows icons only (never for the narrow-window sheet). */
export function useIconsOnly(): boolean {
  const { state, isMobile } = useSidebar();
  return !isMobile && state === "collapsed";
}
