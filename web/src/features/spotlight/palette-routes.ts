// The routes the palette sends to the main window; its layout carries out their queries.
import {
  Activity, ArchiveRestore, ChartLine, Container, Database, FileSearch, FolderTree, Hammer, HardDrive, Layers, LayoutDashboard, ListTree, Network,
  ScrollText, Settings, SquareTerminal, Trash2, type LucideIcon,
} from "lucide-react";
import { ROUTES } from "../../lib/routes";

export interface RouteItem {
  /** Key of the item's text. */
  textKey: string;
  route: string;
  icon: LucideIcon;
}

export const PAGE_ITEMS: RouteItem[] = [
  { textKey: "commandPalette.pages.dashboard", route: ROUTES.dashboard, icon: LayoutDashboard },
  { textKey: "commandPalette.pages.containers", route: ROUTES.container, icon: Container },
  { textKey: "commandPalette.pages.images", route: ROUTES.image, icon: Layers },
  { textKey: "commandPalette.pages.networks", route: ROUTES.network, icon: Network },
  { textKey: "commandPalette.pages.volumes", route: ROUTES.volume, icon: HardDrive },
  { textKey: "commandPalette.pages.events", route: ROUTES.events, icon: Activity },
  { textKey: "commandPalette.pages.storage", route: ROUTES.storage, icon: Database },
  { textKey: "commandPalette.pages.settings", route: ROUTES.settings, icon: Settings },
];

export const ACTION_ITEMS: RouteItem[] = [
  { textKey: "commandPalette.actions.buildImage", route: ROUTES.imageBuild, icon: Hammer },
  { textKey: "commandPalette.actions.systemPrune", route: ROUTES.storage, icon: Trash2 },
  { textKey: "commandPalette.actions.restoreContainer", route: `${ROUTES.container}?action=restore`, icon: ArchiveRestore },
];

/** The Containers page with the backup dialog of that container open. */
export const backupRoute = (name: string, state: string) => `${ROUTES.container}?action=backup&name=${name.replace(/^\/+/, "")}&state=${state}`;

/** The container pages the main window shows for the selected container. */
export const CONTAINER_PAGE_ITEMS: RouteItem[] = [
  { textKey: "commandPalette.containerActions.viewLogs", route: ROUTES.logs, icon: ScrollText },
  { textKey: "commandPalette.containerActions.terminal", route: ROUTES.terminal, icon: SquareTerminal },
  { textKey: "commandPalette.containerActions.stats", route: ROUTES.stats, icon: ChartLine },
  { textKey: "commandPalette.containerActions.inspect", route: ROUTES.info, icon: FileSearch },
  { textKey: "commandPalette.containerActions.files", route: ROUTES.file, icon: FolderTree },
  { textKey: "commandPalette.containerActions.processes", route: ROUTES.process, icon: ListTree },
];

/** A container page with that container selected first (the query key "id"). */
export const containerPageRoute = (route: string, containerId: string) => `${route}?id=${containerId}`;

export const imageActionRoute = (action: "inspect" | "remove", imageId: string) =>
  `${ROUTES.image}?imageAction=${action}&imageId=${imageId}`;

export const networkActionRoute = (action: "inspect" | "remove", networkId: string) =>
  `${ROUTES.network}?networkAction=${action}&networkId=${networkId}`;

export const volumeActionRoute = (action: "inspect" | "remove", volumeName: string) =>
  `${ROUTES.volume}?volumeAction=${action}&volumeName=${encodeURIComponent(volumeName)}`;

export const composeRemoveRoute = (projectName: string, containerCount: number) =>
  `${ROUTES.container}?composeAction=remove&projectName=${encodeURIComponent(projectName)}&containerCount=${containerCount}`;
