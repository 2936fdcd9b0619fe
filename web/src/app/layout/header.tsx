// The header bar: sidebar toggle and breadcrumb; it moves the window when dragged.
import { Fragment, useMemo } from "react";
import { useTranslation } from "react-i18next";
import { Link, useLocation } from "react-router";
import { PanelLeft } from "lucide-react";
import {
  Breadcrumb,
  BreadcrumbItem,
  BreadcrumbLink,
  BreadcrumbList,
  BreadcrumbPage,
  BreadcrumbSeparator,
} from "../../components/ui/layout-primitives";
import { Separator } from "../../components/ui/inputs";
import { useAppStore } from "../../stores/app";
import { useSettingsStore } from "../../stores/settings-store";
import { breadcrumbFor, type Crumb } from "../breadcrumb";
import { onDragRegionMouseDown } from "./drag-region";
import { useIconsOnly, useSidebar } from "./sidebar-context";

function CrumbLabel({ crumb }: { crumb: Crumb }) {
  const { t } = useTranslation(crumb.ns ?? "translation");
  return <>{crumb.text ?? t(crumb.labelKey ?? "")}</>;
}

function HeaderBreadcrumb() {
  const { pathname, search } = useLocation();
  const containers = useAppStore.use.containers();
  const selected = useSettingsStore((s) => s.lastSelectedContainerId);
  const { isMobile } = useSidebar();
  const crumbs = useMemo(() => breadcrumbFor(pathname, search, containers, selected), [pathname, search, containers, selected]);
  if (!crumbs.length) return null;

  return (
    <Breadcrumb>
      <BreadcrumbList>
        {crumbs.map((crumb, i) => {
          const last = i === crumbs.length - 1;
          // Narrow windows keep the page's own items and drop the first one and the separators.
          const hidden = isMobile && i === 0 && !last;
          return (
            <Fragment key={i}>
              {i > 0 && !isMobile && <BreadcrumbSeparator />}
              {!hidden && (
                <BreadcrumbItem>
                  {last ? (
                    <BreadcrumbPage className="font-medium">
                      <CrumbLabel crumb={crumb} />
                    </BreadcrumbPage>
                  ) : crumb.href ? (
                    <BreadcrumbLink asChild>
                      <Link to={crumb.href}>
                        <CrumbLabel crumb={crumb} />
                      </Link>
                    </BreadcrumbLink>
                  ) : (
                    <span>
                      <CrumbLabel crumb={crumb} />
                    </span>
                  )}
                </BreadcrumbItem>
              )}
            </Fragment>
          );
        })}
      </BreadcrumbList>
    </Breadcrumb>
  );
}

export function Header() {
  const { toggleSidebar } = useSidebar();
  const iconsOnly = useIconsOnly();
  return (
    <header
      onMouseDown={onDragRegionMouseDown}
      data-drag-region
      className="flex shrink-0 items-center gap-2 px-4 pr-[150px] transition-[height] duration-200 ease-linear"
      style={{ height: iconsOnly ? "var(--header-height-mobile)" : "var(--header-height)" }}
    >
      <button
        type="button"
        aria-label="Toggle Sidebar"
        onClick={toggleSidebar}
        className="-ml-1 flex size-7 items-center justify-center rounded-md text-foreground/70 hover:bg-accent hover:text-foreground"
      >
        <PanelLeft className="size-4" />
      </button>
      <Separator orientation="vertical" className="mr-1 !h-4" />
      <HeaderBreadcrumb />
    </header>
  );
}
