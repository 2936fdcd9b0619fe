// A long list drawn a window at a time: the rows in view and 20 beyond each edge.
import { useMemo, useRef, type ReactNode, type RefObject } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { cn } from "../lib/utils";

export const OVERSCAN_ROWS = 20;

/**
 * The virtualiser of a list of rows of a known height inside `scrollRef`. `keysFrom` is what
 * `getKey` reads (the items, their order): the virtualiser reads every row's key again each
 * time its key function changes, so the function it is given changes only with `keysFrom`,
 * not on every render (a scrolled frame of a long list would read every key).
 */
export function useRowVirtualizer(
  scrollRef: RefObject<HTMLElement | null>,
  count: number,
  rowHeight: number,
  getKey: (index: number) => string | number,
  keysFrom: unknown,
  extra: { paddingStart?: number } = {},
) {
  const latest = useRef(getKey);
  latest.current = getKey;
  const getItemKey = useMemo(() => (index: number) => latest.current(index), [keysFrom]); // eslint-disable-line react-hooks/exhaustive-deps
  return useVirtualizer({
    count,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => rowHeight,
    overscan: OVERSCAN_ROWS,
    getItemKey,
    // Before the first layout (and where there is none, as in tests) assume a window's worth.
    initialRect: { width: 800, height: 600 },
    ...extra,
  });
}

export function VirtualList<T>({
  items,
  rowHeight,
  getKey,
  renderRow,
  className,
  scrollRef: outerRef,
  onScroll,
  footer,
}: {
  items: T[];
  rowHeight: number;
  getKey(item: T, index: number): string | number;
  renderRow(item: T, index: number): ReactNode;
  className?: string;
  /** The scrolling element, for pages that follow or steer the scroll position. */
  scrollRef?: RefObject<HTMLDivElement | null>;
  onScroll?(element: HTMLDivElement): void;
  /** Drawn after the last row, inside the scrolling area. */
  footer?: ReactNode;
}) {
  const ownRef = useRef<HTMLDivElement>(null);
  const scrollRef = outerRef ?? ownRef;
  const virtualizer = useRowVirtualizer(scrollRef, items.length, rowHeight, (index) => getKey(items[index], index), items);
  return (
    <div ref={scrollRef} className={cn("min-h-0 flex-1 overflow-y-auto", className)} onScroll={onScroll && ((e) => onScroll(e.currentTarget))}>
      <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((row) => (
          <div key={row.key} className="absolute inset-x-0" style={{ top: row.start, height: rowHeight }}>
            {renderRow(items[row.index], row.index)}
          </div>
        ))}
      </div>
      {footer}
    </div>
  );
}
