// The action menu at the end of each container row.
import { useState, type ComponentProps } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import {
  Archive,
  Copy,
  EllipsisVertical,
  FileText,
  GitCommitHorizontal,
  Info,
  ListTree,
  Pause,
  PencilLine,
  Play,
  RotateCcw,
  Square,
  SquareTerminal,
  ChartLine,
  Trash2,
  Globe,
} from "lucide-react";
import type { ContainerSummary } from "../../../commands/container";
import { ROUTES } from "../../../lib/routes";
import { Button } from "../../../components/ui/button";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuSub,
  DropdownMenuSubContent,
  DropdownMenuSubTrigger,
  DropdownMenuTrigger,
} from "../../../components/ui/menus";
import { useAppStore } from "../../../stores/app";
import { useSettingsStore } from "../../../stores/settings-store";
import { isLocalEngine, isTunnelablePort } from "../tunnels/tunnel-rules";
import { UpgradeRowMenuItems } from "../upgrade";
import { cloneContainer, runLifecycleAction } from "./container-actions";
import { useContainerPage } from "./container-page-context";
import { containerName } from "./container-rules";

const PAGES = [
  { key: "terminal", route: ROUTES.terminal, icon: SquareTerminal },
  { key: "process", route: ROUTES.process, icon: ListTree },
  { key: "inspect", route: ROUTES.info, icon: Info },
  { key: "stats", route: ROUTES.stats, icon: ChartLine },
  { key: "logs", route: ROUTES.logs, icon: FileText },
] as const;

export function ContainerRowMenu({ container }: { container: ContainerSummary }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { openBackup, openCommit, openCreate, openRemove, openRename, openStopRestart, openTunnels } = useContainerPage();
  const local = useSettingsStore((s) => isLocalEngine(s));
  const hasTunnels = useAppStore.use.tunnels().some((x) => x.containerId === container.Id);
  const name = containerName(container);
  const state = (container.State ?? "").toLowerCase();
  const running = state === "running";
  const paused = state === "paused";
  const offersTunnels = (local && running && (container.Ports ?? []).some(isTunnelablePort)) || hasTunnels;

  const [menuMade, setMenuMade] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const openMenu = () => {
    setMenuMade(true);
    setMenuOpen(true);
  };
  const open = async (route: string) => {
    await useSettingsStore.getState().setLastSelectedContainerId(container.Id);
    navigate(route);
  };

  const trigger = (extra: ComponentProps<typeof Button> = {}) => (
    <Button variant="ghost" size="icon" className="size-7" aria-label={t("containerList.menu.open")} aria-haspopup="menu" {...extra}>
      <EllipsisVertical />
    </Button>
  );
  // A list of a thousand rows draws a thousand triggers; the menu itself is made on first use.
  if (!menuMade)
    return trigger({
      onPointerDown: (e) => {
        if (e.button !== 0 || e.ctrlKey) return;
        e.preventDefault();
        openMenu();
      },
      onKeyDown: (e) => {
        if (e.key !== "Enter" && e.key !== " " && e.key !== "ArrowDown") return;
        e.preventDefault();
        openMenu();
      },
    });

  return (
    <DropdownMenu modal={false} open={menuOpen} onOpenChange={setMenuOpen}>
      <DropdownMenuTrigger asChild>{trigger()}</DropdownMenuTrigger>
      <DropdownMenuContent align="end" className="min-w-44">
        <DropdownMenuItem onSelect={() => openRename(name)}>
          <PencilLine />
          {t("containerList.menu.rename")}
        </DropdownMenuItem>
        {running ? (
          <>
            <DropdownMenuItem onSelect={() => openStopRestart(name, "stop")}>
              <Square />
              {t("containerList.menu.stop")}
            </DropdownMenuItem>
            <DropdownMenuItem onSelect={() => void runLifecycleAction("pause", name, t)}>
              <Pause />
              {t("containerList.menu.pause")}
            </DropdownMenuItem>
          </>
        ) : paused ? (
          <DropdownMenuItem onSelect={() => void runLifecycleAction("unpause", name, t)}>
            <Play />
            {t("containerList.menu.unpause")}
          </DropdownMenuItem>
        ) : (
          <DropdownMenuItem onSelect={() => void runLifecycleAction("start", name, t)}>
            <Play />
            {t("containerList.menu.start")}
          </DropdownMenuItem>
        )}
        {(running || paused) && (
          <DropdownMenuItem onSelect={() => openStopRestart(name, "restart")}>
            <RotateCcw />
            {t("containerList.menu.restart")}
          </DropdownMenuItem>
        )}
        <DropdownMenuSub>
          <DropdownMenuSubTrigger>
            <EllipsisVertical />
            {t("containerList.menu.more")}
          </DropdownMenuSubTrigger>
          <DropdownMenuSubContent className="min-w-40">
            {PAGES.map(({ key, route, icon: Icon }) => (
              <DropdownMenuItem key={key} onSelect={() => void open(route)}>
                <Icon />
                {t(`containerList.menu.${key}`)}
              </DropdownMenuItem>
            ))}
            <DropdownMenuSeparator />
            <DropdownMenuItem onSelect={() => openCommit({ name, state })}>
              <GitCommitHorizontal />
              {t("containerList.menu.commit")}
            </DropdownMenuItem>
            <DropdownMenuItem onSelect={() => void cloneContainer(name, openCreate)}>
              <Copy />
              {t("containerList.menu.clone")}
            </DropdownMenuItem>
            <DropdownMenuItem onSelect={() => openBackup({ name, state })}>
              <Archive />
              {t("container.backup.backupButton")}
            </DropdownMenuItem>
            {offersTunnels && (
              <>
                <DropdownMenuSeparator />
                <DropdownMenuItem onSelect={() => openTunnels(container)}>
                  <Globe />
                  {hasTunnels ? t("tunnel.viewTunnels") : t("tunnel.createTunnel")}
                </DropdownMenuItem>
              </>
            )}
          </DropdownMenuSubContent>
        </DropdownMenuSub>
        <UpgradeRowMenuItems container={container} />
        <DropdownMenuSeparator />
        <DropdownMenuItem className="text-destructive focus:text-destructive" onSelect={() => openRemove(name)}>
          <Trash2 />
          {t("containerList.menu.delete")}
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
