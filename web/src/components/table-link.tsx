// Links in a table's cells: plain anchors, whose clicks the table follows through the router with one handler
// of its own. A router link runs a dozen hooks and a layout effect each time it is drawn, and a scroll draws the
// name of every row it brings into view, every frame.
import type { MouseEvent, ReactNode } from "react";

const MARK = "data-table-link";

/** An anchor to the route `to` (an absolute path of the page's router), followed as a router link is. */
export function tableLink(to: string, children: ReactNode, className?: string) {
  return (
    <a href={to} className={className} {...{ [MARK]: "" }}>
      {children}
    </a>
  );
}

/**
 * A click inside the table: a plain click (main button, no modifier key; Enter on a focused link is one) on a
 * table link goes to its route through `navigate` instead of loading the page anew, as a router link does. A
 * click with a modifier key is the engine's to handle, as it is for a router link.
 */
export function followTableLink(event: MouseEvent<HTMLElement>, navigate: ((to: string) => void) | null) {
  if (!navigate || event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey || event.ctrlKey || event.shiftKey) return;
  const link = event.target instanceof Element ? event.target.closest(`a[${MARK}]`) : null;
  const to = link && event.currentTarget.contains(link) ? link.getAttribute("href") : null;
  if (to === null) return;
  event.preventDefault();
  navigate(to);
}
