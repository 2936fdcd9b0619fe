import { ChevronRight } from "lucide-react";
import type { ReactNode } from "react";
import { cn } from "../../lib/utils";
import { useIconsOnly } from "./sidebar-context";

/** A titled block of the sidebar; a collapsible one toggles by its title. */
export function SidebarGroup({
  title,
  collapsed,
  onToggle,
  trailing,
  children,
}: {
  title?: ReactNode;
  collapsed?: boolean;
  onToggle?: () => void;
  trailing?: ReactNode;
  children: ReactNode;
}) {
  const iconsOnly = useIconsOnly();
  return (
    <div className="px-2 py-1.5">
      {title && !iconsOnly && (
        <div className="flex h-7 items-center gap-1 pl-2.5 pr-1">
          {onToggle ? (
            <button
              type="button"
              onClick={onToggle}
              aria-expanded={!collapsed}
              className="flex min-w-0 flex-1 items-center gap-1 text-[11px] font-semibold uppercase tracking-wider text-sidebar-foreground/55 outline-none hover:text-sidebar-foreground"
            >
              <span className="truncate">{title}</span>
              <ChevronRight className={cn("size-3 shrink-0 transition-transform duration-200", !collapsed && "rotate-90")} />
            </button>
          ) : (
            <span className="flex-1 truncate text-[11px] font-semibold uppercase tracking-wider text-sidebar-foreground/55">{title}</span>
          )}
          {trailing}
        </div>
      )}
      {children}
    </div>
  );
}
