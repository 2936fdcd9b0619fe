// The palette's own window: it refreshes when it gains focus, hides itself shortly
// after losing it, and is dragged by a strip along its top.
import { useCallback, useEffect, useRef, type MouseEvent } from "react";
import { onWindowBlur, onWindowFocus } from "../../api/events";
import { platform } from "../../api/os";
import { hide } from "../../api/window";
import { spotlightCommands } from "../../commands/spotlight";

export const HIDE_DELAY_MS = 100;
export const DRAG_GUARD_MS = 2000;

export const hidePalette = () => void hide().catch(() => {});

// On Linux a window drag takes the focus away for a moment; these marks on the root
// tell the blur handler that the palette is being moved, not left.
function clearDragGuard(): void {
  const data = document.documentElement.dataset;
  delete data.spotlightDragging;
  delete data.spotlightDragStartedAt;
  delete data.spotlightDragGuardUntil;
}

function dragGuardActive(now: number): boolean {
  const data = document.documentElement.dataset;
  if (data.spotlightDragging !== "true") return false;
  if (Number(data.spotlightDragGuardUntil) > now) return true;
  clearDragGuard();
  return false;
}

export function usePaletteWindow(onFocus: () => void): { startDrag(event: MouseEvent): void } {
  const onFocusRef = useRef(onFocus);
  onFocusRef.current = onFocus;
  const pendingHide = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const guardTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    const listening = [
      onWindowFocus(() => {
        clearTimeout(pendingHide.current);
        onFocusRef.current();
      }),
      onWindowBlur(() => {
        if (platform() === "linux" && dragGuardActive(Date.now())) return;
        clearTimeout(pendingHide.current);
        pendingHide.current = setTimeout(hidePalette, HIDE_DELAY_MS);
      }),
    ].map((l) => l.catch(() => null));
    return () => {
      for (const l of listening) void l.then((unlisten) => unlisten?.());
      clearTimeout(pendingHide.current);
      clearTimeout(guardTimer.current);
      clearDragGuard();
    };
  }, []);

  const startDrag = useCallback((event: MouseEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    if (platform() === "linux") {
      const now = Date.now();
      const data = document.documentElement.dataset;
      data.spotlightDragging = "true";
      data.spotlightDragStartedAt = String(now);
      data.spotlightDragGuardUntil = String(now + DRAG_GUARD_MS);
      clearTimeout(guardTimer.current);
      guardTimer.current = setTimeout(clearDragGuard, DRAG_GUARD_MS);
    }
    spotlightCommands.startSpotlightDrag(event.clientX, event.clientY).catch(() => {});
  }, []);

  return { startDrag };
}
