// The sidebar body in Docker mode.
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { useLocation, useNavigate } from "react-router";
import { Globe, RefreshCw, X } from "lucide-react";
import { toast } from "sonner";
import { Badge } from "../../components/ui/badge";
import { WithTooltip } from "../../components/ui/tooltip";
import { getErrorMessage } from "../../commands/errors";
import { copyText } from "../../lib/clipboard";
import { cn } from "../../lib/utils";
import { useAppStore } from "../../stores/app";
import { useSettingsStore } from "../../stores/settings-store";
import { refetchDockerState } from "../../stores/start-up";
import { DOCKER_ACTIONS, DOCKER_MAIN, hasRunningContainer, isDockerEntryActive, sidebarContainers, type DockerEntry } from "../navigation";
import { ENTRY_ICONS } from "./icons";
import { NavList, Reveal, type NavItem } from "./nav-list";
import { useIconsOnly } from "./sidebar-context";
import { SidebarGroup } from "./sidebar-group";

const REFRESH_MIN_MS = 1000;

function useEntries(entries: DockerEntry[], disabled: boolean, visibleFor: (active: boolean) => boolean): NavItem[] {
  const { t } = useTranslation();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  return useMemo(
    () =>
      entries.map((entry) => {
        const active = isDockerEntryActive(entry, pathname);
        return {
          key: entry.route,
          title: t(entry.titleKey),
          icon: ENTRY_ICONS[entry.icon],
          active,
          disabled: entry.needsRunningContainer && disabled,
          visible: visibleFor(active),
          onSelect: () => navigate(entry.route),
        };
      }),
    [entries, pathname, t, navigate, disabled, visibleFor],
  );
}

const always = () => true;

export function DockerNav() {
  const { t } = useTranslation();
  const iconsOnly = useIconsOnly();
  const containers = useAppStore.use.containers();
  const [actionsCollapsed, setActionsCollapsed] = useState(false);
  const noneRunning = !hasRunningContainer(containers);
  const actionsVisible = useMemo(() => (active: boolean) => !actionsCollapsed || active, [actionsCollapsed]);

  const main = useEntries(DOCKER_MAIN, false, always);
  const actions = useEntries(DOCKER_ACTIONS, noneRunning, actionsVisible);

  return (
    <>
      <SidebarGroup>
        <NavList items={main} />
      </SidebarGroup>
      <SidebarGroup title={t("nav.actions")} collapsed={actionsCollapsed} onToggle={() => setActionsCollapsed((c) => !c)}>
        <NavList items={actions} />
      </SidebarGroup>
      {!iconsOnly && <ContainerList />}
      <TunnelList />
    </>
  );
}

function ContainerList() {
  const { t } = useTranslation();
  const containers = useAppStore.use.containers();
  const selectedId = useSettingsStore((s) => s.lastSelectedContainerId);
  const setSelected = useSettingsStore.use.setLastSelectedContainerId();
  const [collapsed, setCollapsed] = useState(false);
  const [busy, setBusy] = useState(false);
  const list = useMemo(() => sidebarContainers(containers, selectedId), [containers, selectedId]);

  async function refresh() {
    setBusy(true);
    const started = Date.now();
    try {
      await refetchDockerState();
    } catch (error) {
      toast.error("Failed to refresh", { description: getErrorMessage(error) });
    } finally {
      const rest = REFRESH_MIN_MS - (Date.now() - started);
      if (rest > 0) await new Promise((r) => setTimeout(r, rest));
      setBusy(false);
    }
  }

  return (
    <SidebarGroup
      title={
        <span className="flex items-center gap-1.5">
          {t("nav.containers")}
          <Badge variant="secondary" className="h-4 rounded-full px-1.5 text-[10px] font-medium normal-case tracking-normal">
            {list.length}
          </Badge>
        </span>
      }
      collapsed={collapsed}
      onToggle={() => setCollapsed((c) => !c)}
      trailing={
        <button
          type="button"
          aria-label="Refresh containers"
          disabled={busy}
          onClick={(e) => {
            e.stopPropagation();
            void refresh();
          }}
          className="flex size-6 items-center justify-center rounded-md text-sidebar-foreground/60 hover:bg-sidebar-accent hover:text-sidebar-foreground disabled:opacity-60"
        >
          <RefreshCw className={cn("size-3.5", busy && "animate-spin")} />
        </button>
      }
    >
      <ul className="flex flex-col">
        {list.length === 0 && !collapsed && <li className="px-2.5 py-1.5 text-xs text-sidebar-foreground/50">{t("nav.noContainer")}</li>}
        {list.map((c) => (
          <li key={c.id}>
            <Reveal show={!collapsed || c.selected}>
              <button
                type="button"
                onClick={() => !c.selected && void setSelected(c.id)}
                className={cn(
                  "my-px flex h-7 w-full items-center gap-2 rounded-md px-2.5 text-left text-[13px] transition-colors",
                  c.selected ? "bg-sidebar-primary/10 font-medium text-sidebar-primary dark:bg-sidebar-primary/20 dark:text-sidebar-primary-foreground" : "text-sidebar-foreground/80 hover:bg-sidebar-accent/60",
                )}
              >
                <span className={cn("size-1.5 shrink-0 rounded-full", c.selected ? "bg-sidebar-primary dark:bg-sidebar-primary-foreground" : "bg-emerald-500")} />
                <span className="truncate">{c.name}</span>
              </button>
            </Reveal>
          </li>
        ))}
      </ul>
    </SidebarGroup>
  );
}

function TunnelList() {
  const { t } = useTranslation();
  const iconsOnly = useIconsOnly();
  const tunnels = useAppStore.use.tunnels();
  const containers = useAppStore.use.containers();
  const closeTunnel = useAppStore.use.closeTunnel();
  const active = tunnels.filter((tunnel) => tunnel.status === "active");
  if (!active.length || iconsOnly) return null;

  const nameOf = (id: string) => containers.find((c) => c.Id === id)?.Names?.[0]?.replace(/^\//, "") ?? id.slice(0, 12);

  return (
    <SidebarGroup
      title={
        <span className="flex items-center gap-1.5">
          <Globe className="size-3" />
          {t("tunnel.tunnels")}
        </span>
      }
    >
      <ul className="flex flex-col">
        {active.map((tunnel) => (
          <li key={`${tunnel.containerId}:${tunnel.hostIp}:${tunnel.hostPort}`} className="group relative">
            <button
              type="button"
              onClick={() => {
                void copyText(tunnel.url).catch(() => {});
                toast.success(t("tunnel.urlCopied"));
              }}
              className="flex w-full flex-col rounded-md px-2.5 py-1 text-left hover:bg-sidebar-accent/60"
            >
              <span className="truncate text-[13px]">
                {nameOf(tunnel.containerId)}:{tunnel.containerPort}
              </span>
              <span className="truncate text-[11px] text-sidebar-foreground/60">{tunnel.url}</span>
            </button>
            <WithTooltip label={t("tunnel.closeTunnel")}>
              <button
                type="button"
                onClick={() => closeTunnel(tunnel.containerId, tunnel.hostIp, tunnel.hostPort).catch((e) => toast.error(getErrorMessage(e)))}
                className="absolute right-1 top-1.5 hidden size-6 items-center justify-center rounded-md text-sidebar-foreground/60 hover:bg-sidebar-accent group-hover:flex"
              >
                <X className="size-3.5" />
              </button>
            </WithTooltip>
          </li>
        ))}
      </ul>
    </SidebarGroup>
  );
}
