// The frame around every page of the main window.
import { Suspense, useEffect } from "react";
import { Outlet } from "react-router";
import { firstFrameShown } from "../../api/window";
import { ComposeRemoveDialog } from "../../pages/container/list/compose-remove-dialog";
import { FrameLayout } from "./frame-layout";
import { useLayoutEffects } from "./use-layout-effects";

export function MainLayout() {
  useLayoutEffects();
  // After the paint of the frame's first commit (a task queued from the frame's callback).
  useEffect(() => {
    const frame = requestAnimationFrame(() => setTimeout(() => firstFrameShown().catch(() => {})));
    return () => cancelAnimationFrame(frame);
  }, []);
  return (
    <FrameLayout>
      <Suspense fallback={null}>
        <Outlet />
      </Suspense>
      <ComposeRemoveDialog />
    </FrameLayout>
  );
}
