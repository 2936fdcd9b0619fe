// The sidebar: a drag strip, the brand, the body of the current mode and the footer.
import { Container as ContainerIcon } from "lucide-react";
import { Sheet, SheetContent, SheetDescription, SheetTitle } from "../../components/ui/sheet";
import { cn } from "../../lib/utils";
import { useAppStore } from "../../stores/app";
import { HostSwitcher } from "../../features/hosts/host-switcher";
import { DockerNav } from "./docker-nav";
import { onDragRegionMouseDown } from "./drag-region";
import { K8sNav } from "./k8s-nav";
import { useIconsOnly, useSidebar } from "./sidebar-context";
import { SidebarFooter } from "./sidebar-footer";

function Brand() {
  const iconsOnly = useIconsOnly();
  const mode = useAppStore.use.currentMode();
  return (
    <div className={cn("flex items-center gap-2.5 px-4 pb-3", iconsOnly && "justify-center px-0")}>
      <div className="flex size-8 shrink-0 items-center justify-center rounded-lg bg-gradient-to-br from-sky-500 to-indigo-600 text-white shadow-sm">
        <ContainerIcon className="size-4.5" />
      </div>
      {!iconsOnly && (
        <div className="min-w-0 leading-tight">
          <div className="truncate text-sm font-semibold text-sidebar-foreground">Tarnowick</div>
          <div className="truncate text-[11px] text-sidebar-foreground/55">{mode === "k8s" ? "Kubernetes" : "Docker"}</div>
        </div>
      )}
    </div>
  );
}

function SidebarBody() {
  const mode = useAppStore.use.currentMode();
  const iconsOnly = useIconsOnly();
  return (
    <div className="flex h-full flex-col">
      <div className="shrink-0" style={{ height: "var(--app-sidebar-drag-region-height)" }} onMouseDown={onDragRegionMouseDown} data-drag-region />
      <Brand />
      <HostSwitcher iconsOnly={iconsOnly} />
      <nav className="min-h-0 flex-1 overflow-y-auto pb-2">{mode === "k8s" ? <K8sNav /> : <DockerNav />}</nav>
      <SidebarFooter />
    </div>
  );
}

export function Sidebar() {
  const { isMobile, openMobile, setOpenMobile, toggleSidebar } = useSidebar();
  const iconsOnly = useIconsOnly();

  if (isMobile) {
    return (
      <Sheet open={openMobile} onOpenChange={setOpenMobile}>
        <SheetContent side="left" className="w-[18rem] gap-0 bg-sidebar p-0 text-sidebar-foreground">
          <SheetTitle className="sr-only">Tarnowick</SheetTitle>
          <SheetDescription className="sr-only">Navigation</SheetDescription>
          <SidebarBody />
        </SheetContent>
      </Sheet>
    );
  }

  return (
    <aside
      data-sidebar-panel
      data-state={iconsOnly ? "collapsed" : "expanded"}
      className="relative h-full shrink-0 border-r border-sidebar-border bg-sidebar text-sidebar-foreground transition-[width] duration-200 ease-linear"
      style={{ width: iconsOnly ? "var(--sidebar-width-icon)" : "var(--sidebar-width)" }}
    >
      <SidebarBody />
      <button
        type="button"
        aria-label="Toggle Sidebar"
        tabIndex={-1}
        onClick={toggleSidebar}
        className="absolute inset-y-0 -right-2 z-20 w-4 cursor-ew-resize after:absolute after:inset-y-0 after:left-1/2 after:w-px hover:after:bg-sidebar-border"
      />
    </aside>
  );
}
