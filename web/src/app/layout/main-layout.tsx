// The frame around every page of the main window.
import { Suspense, type CSSProperties } from "react";
import { Outlet } from "react-router";
import { AppLogDrawer } from "../../features/app-log/app-log-drawer";
import { Header } from "./header";
import { Sidebar } from "./sidebar";
import { SidebarProvider } from "./sidebar-context";
import { TaskNotice } from "./task-notice";
import { useLayoutEffects } from "./use-layout-effects";
import { WindowButtons } from "./window-buttons";

const SIDEBAR_VARS = { "--sidebar-width": "16rem", "--sidebar-width-icon": "4rem" } as CSSProperties;

export function MainLayout() {
  useLayoutEffects();
  return (
    <SidebarProvider>
      <div className="flex h-screen w-full overflow-hidden bg-background" style={SIDEBAR_VARS}>
        <Sidebar />
        <div className="flex min-w-0 flex-1 flex-col">
          <Header />
          <main className="flex min-h-0 flex-1 flex-col overflow-y-auto">
            <Suspense fallback={null}>
              <Outlet />
            </Suspense>
          </main>
        </div>
        <WindowButtons />
      </div>
      <AppLogDrawer />
      <TaskNotice />
    </SidebarProvider>
  );
}
