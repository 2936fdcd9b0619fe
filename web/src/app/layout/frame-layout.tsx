// The markup of the main window's frame: sidebar, header, window buttons, drawer and
// notices around the page. The layout fills it with the routed page; the build renders
// it empty into the entry document, so the frame is painted before any script runs.
import type { CSSProperties, ReactNode } from "react";
import { AppLogDrawer } from "../../features/app-log/app-log-drawer";
import { Header } from "./header";
import { Sidebar } from "./sidebar";
import { SidebarProvider } from "./sidebar-context";
import { TaskNotice } from "./task-notice";
import { WindowButtons } from "./window-buttons";

const SIDEBAR_VARS = { "--sidebar-width": "16rem", "--sidebar-width-icon": "4rem" } as CSSProperties;

export function FrameLayout({ children }: { children?: ReactNode }) {
  return (
    <SidebarProvider>
      <div className="flex h-screen w-full overflow-hidden bg-background" style={SIDEBAR_VARS}>
        <Sidebar />
        <div className="flex min-w-0 flex-1 flex-col">
          <Header />
          <main className="flex min-h-0 flex-1 flex-col overflow-y-auto">{children}</main>
        </div>
        <WindowButtons />
      </div>
      <AppLogDrawer />
      <TaskNotice />
    </SidebarProvider>
  );
}
