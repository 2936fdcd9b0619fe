// A list of sidebar entries whose highlight glides to the active one.
import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import type { LucideIcon } from "lucide-react";
import { WithTooltip } from "../../components/ui/tooltip";
import { cn } from "../../lib/utils";
import { useIconsOnly } from "./sidebar-context";

export interface NavItem {
  key: string;
  title: string;
  icon: LucideIcon;
  active: boolean;
  disabled: boolean;
  visible: boolean;
  onSelect(): void;
}

/** Height-and-fade in and out, 200 ms. */
export function Reveal({ show, children }: { show: boolean; children: ReactNode }) {
  return (
    <div
      aria-hidden={!show}
      className={cn("grid transition-[grid-template-rows,opacity] duration-200", show ? "grid-rows-[1fr] opacity-100" : "grid-rows-[0fr] opacity-0")}
    >
      <div className="min-h-0 overflow-hidden">{children}</div>
    </div>
  );
}

export function NavList({ items }: { items: NavItem[] }) {
  const iconsOnly = useIconsOnly();
  const listRef = useRef<HTMLUListElement>(null);
  const [marker, setMarker] = useState<{ top: number; height: number } | null>(null);
  const activeKey = items.find((i) => i.active && i.visible)?.key;

  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    const measure = () => {
      const active = activeKey ? list.querySelector<HTMLElement>("[data-nav-active]") : null;
      setMarker(active ? { top: active.offsetTop, height: active.offsetHeight } : null);
    };
    measure();
    // Entries that reveal or hide move the active one; follow them.
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(list);
    return () => observer.disconnect();
  }, [activeKey, items, iconsOnly]);

  return (
    <ul ref={listRef} className="relative flex flex-col">
      {marker && (
        <li
          aria-hidden
          className="pointer-events-none absolute inset-x-0 rounded-md bg-sidebar-accent transition-[top,height] duration-200 ease-linear"
          style={{ top: marker.top, height: marker.height }}
        />
      )}
      {items.map((item) => {
        const Icon = item.icon;
        const button = (
          <button
            type="button"
            data-nav-active={item.active && item.visible ? "" : undefined}
            aria-current={item.active ? "page" : undefined}
            aria-disabled={item.disabled || undefined}
            onClick={() => !item.disabled && item.onSelect()}
            className={cn(
              "relative z-10 flex h-8 w-full items-center gap-2.5 rounded-md px-2.5 text-left text-[13px] outline-none transition-colors focus-visible:ring-2 focus-visible:ring-sidebar-ring",
              item.active ? "font-medium text-sidebar-accent-foreground" : "text-sidebar-foreground/80 hover:bg-sidebar-accent/60 hover:text-sidebar-accent-foreground",
              item.disabled && "cursor-not-allowed opacity-40 hover:bg-transparent",
              iconsOnly && "justify-center px-0",
            )}
          >
            <Icon className="size-4 shrink-0" />
            {!iconsOnly && <span className="truncate">{item.title}</span>}
          </button>
        );
        return (
          <li key={item.key}>
            <Reveal show={item.visible}>
              <div className="py-px">{iconsOnly ? <WithTooltip label={item.title} side="right">{button}</WithTooltip> : button}</div>
            </Reveal>
          </li>
        );
      })}
    </ul>
  );
}
