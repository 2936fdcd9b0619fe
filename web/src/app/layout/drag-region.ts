import type { MouseEvent } from "react";
import { startDragging } from "../../api/window";

const INTERACTIVE = "button, a, input, textarea, select, [role='button'], [role='menuitem'], [data-no-drag]";

/** Pressing the primary button on a drag region (not on a control) moves the window. */
export function onDragRegionMouseDown(event: MouseEvent<HTMLElement>): void {
  if (event.button !== 0) return;
  if ((event.target as HTMLElement).closest(INTERACTIVE)) return;
  startDragging().catch(() => {});
}
