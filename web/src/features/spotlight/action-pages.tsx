// What the palette offers for one object once it is chosen: direct actions, pages of
// the main window, and the dangerous ones last.
import { useTranslation } from "react-i18next";
import { Archive, ArrowUpFromLine, FileSearch, Play, RotateCw, Square, Trash2 } from "lucide-react";
import { CommandGroup } from "../../components/ui/command";
import { composeCommands } from "../../commands/compose";
import { containerCommands } from "../../commands/container";
import { PROTECTED_NETWORKS, isRunning } from "./palette-data";
import { PaletteItem } from "./palette-items";
import type { PalettePage } from "./palette-pages";
import {
  CONTAINER_PAGE_ITEMS,
  composeRemoveRoute,
  backupRoute,
  containerPageRoute,
  imageActionRoute,
  networkActionRoute,
  volumeActionRoute,
} from "./palette-routes";

export interface PageActions {
  /** Shows the main window at the route. */
  go(route: string): void;
  /** Sends a command at once; `action` is the item's text and `name` the object's, both for the toast. */
  run(action: string, name: string, send: () => Promise<unknown>): void;
}

export function ActionPage({ page, actions }: { page: PalettePage; actions: PageActions }) {
  switch (page.id) {
    case "container-actions":
      return <ContainerActions data={page.data} actions={actions} />;
    case "image-actions":
      return <ImageActions data={page.data} actions={actions} />;
    case "compose-actions":
      return <ComposeActions data={page.data} actions={actions} />;
    case "network-actions":
      return <NetworkActions data={page.data} actions={actions} />;
    case "volume-actions":
      return <VolumeActions data={page.data} actions={actions} />;
  }
}

type DataOf<Id extends PalettePage["id"]> = Extract<PalettePage, { id: Id }>["data"];

function ContainerActions({ data, actions }: { data: DataOf<"container-actions">; actions: PageActions }) {
  const { t } = useTranslation();
  const { containerId, containerName: name } = data;
  // Sent as they are: no time limit for stop and restart, no options for remove.
  const direct = (key: string, icon: typeof Play, send: () => Promise<unknown>, danger = false) => {
    const text = t(`commandPalette.containerActions.${key}`);
    return <PaletteItem key={key} icon={icon} text={text} danger={danger} onSelect={() => actions.run(text, name, send)} />;
  };
  return (
    <>
      <CommandGroup heading={t("commandPalette.groups.containerActions")}>
        {isRunning(data.state)
          ? [
              direct("stop", Square, () => containerCommands.stopContainer(name)),
              direct("restart", RotateCw, () => containerCommands.restartContainer(name)),
            ]
          : direct("start", Play, () => containerCommands.startContainer(name))}
      </CommandGroup>
      <CommandGroup heading={t("commandPalette.groups.navigate")}>
        {CONTAINER_PAGE_ITEMS.map((item) => (
          <PaletteItem key={item.route} icon={item.icon} text={t(item.textKey)} onSelect={() => actions.go(containerPageRoute(item.route, containerId))} />
        ))}
        <PaletteItem icon={Archive} text={t("commandPalette.containerActions.backup")} onSelect={() => actions.go(backupRoute(name, data.state))} />
      </CommandGroup>
      <CommandGroup heading={t("commandPalette.groups.danger")}>
        {direct("remove", Trash2, () => containerCommands.removeContainer(name), true)}
      </CommandGroup>
    </>
  );
}

/** Objects whose every action is a page of the main window: look at it, or remove it there. */
function InspectAndRemove({ inspect, remove, go }: { inspect: { text: string; route: string }; remove?: { text: string; route: string }; go(route: string): void }) {
  const { t } = useTranslation();
  return (
    <>
      <CommandGroup heading={t("commandPalette.groups.navigate")}>
        <PaletteItem icon={FileSearch} text={inspect.text} onSelect={() => go(inspect.route)} />
      </CommandGroup>
      {remove && (
        <CommandGroup heading={t("commandPalette.groups.danger")}>
          <PaletteItem icon={Trash2} danger text={remove.text} onSelect={() => go(remove.route)} />
        </CommandGroup>
      )}
    </>
  );
}

function ImageActions({ data, actions }: { data: DataOf<"image-actions">; actions: PageActions }) {
  const { t } = useTranslation();
  return (
    <InspectAndRemove
      go={actions.go}
      inspect={{ text: t("commandPalette.imageActions.inspect"), route: imageActionRoute("inspect", data.imageId) }}
      remove={{ text: t("commandPalette.imageActions.remove"), route: imageActionRoute("remove", data.imageId) }}
    />
  );
}

function ComposeActions({ data, actions }: { data: DataOf<"compose-actions">; actions: PageActions }) {
  const { t } = useTranslation();
  const { options } = data;
  const direct = (key: string, icon: typeof Play, send: () => Promise<unknown>) => {
    const text = t(`commandPalette.composeActions.${key}`);
    return <PaletteItem icon={icon} text={text} onSelect={() => actions.run(text, options.projectName, send)} />;
  };
  return (
    <>
      <CommandGroup heading={t("commandPalette.groups.composeActions")}>
        {direct("up", ArrowUpFromLine, () => composeCommands.composeUp({ ...options, detach: true }))}
        {direct("stop", Square, () => composeCommands.composeStop(options))}
        {direct("restart", RotateCw, () => composeCommands.composeRestart(options))}
      </CommandGroup>
      <CommandGroup heading={t("commandPalette.groups.danger")}>
        <PaletteItem
          icon={Trash2}
          danger
          text={t("commandPalette.composeActions.remove")}
          onSelect={() => actions.go(composeRemoveRoute(options.projectName, data.containerCount))}
        />
      </CommandGroup>
    </>
  );
}

function NetworkActions({ data, actions }: { data: DataOf<"network-actions">; actions: PageActions }) {
  const { t } = useTranslation();
  const deletable = !!data.networkName && !PROTECTED_NETWORKS.has(data.networkName);
  return (
    <InspectAndRemove
      go={actions.go}
      inspect={{ text: t("nav.inspect"), route: networkActionRoute("inspect", data.networkId) }}
      remove={deletable ? { text: t("common.delete"), route: networkActionRoute("remove", data.networkId) } : undefined}
    />
  );
}

function VolumeActions({ data, actions }: { data: DataOf<"volume-actions">; actions: PageActions }) {
  const { t } = useTranslation();
  return (
    <InspectAndRemove
      go={actions.go}
      inspect={{ text: t("nav.inspect"), route: volumeActionRoute("inspect", data.volumeName) }}
      remove={{ text: t("common.delete"), route: volumeActionRoute("remove", data.volumeName) }}
    />
  );
}
