// The frame around every page of the main window.
import { Suspense, useEffect } from "react";
import { Outlet } from "react-router";
import { firstFrameShown } from "../../api/window";
import { EngineOnboarding } from "../../features/onboarding/engine-onboarding";
import { ComposeRemoveDialog } from "../../pages/container/list/compose-remove-dialog";
import { UpdateNotice } from "../updater/update-notice";
import { checkAndDownloadUpdate } from "../updater/use-updater";
import { FrameLayout } from "./frame-layout";
import { useLayoutEffects } from "./use-layout-effects";

// Module-wide, so a remount of the layout (or a development double effect) does not look again.
let updateLooked = false;

export function MainLayout() {
  useLayoutEffects();
  // After the paint of the frame's first commit (a task queued from the frame's callback).
  useEffect(() => {
    const frame = requestAnimationFrame(() => setTimeout(() => firstFrameShown().catch(() => {})));
    return () => cancelAnimationFrame(frame);
  }, []);
  // Once per start of the main window's page: there is no periodic or manual check.
  useEffect(() => {
    if (updateLooked) return;
    updateLooked = true;
    void checkAndDownloadUpdate();
  }, []);
  return (
    <FrameLayout>
      <Suspense fallback={null}>
        <Outlet />
      </Suspense>
      <ComposeRemoveDialog />
      <UpdateNotice />
      <EngineOnboarding />
    </FrameLayout>
  );
}
