// The command palette: search the pages and the engine's objects, jump to them in the
// main window or act on them at once.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode, type UIEvent } from "react";
import { useTranslation } from "react-i18next";
import { ArrowLeft, Box, Boxes, HardDrive, Layers, Network } from "lucide-react";
import { toast } from "sonner";
import { Command, CommandEmpty, CommandGroup, CommandInput, CommandList } from "../../components/ui/command";
import { composeOptionsOf } from "../../commands/compose";
import { getErrorMessage } from "../../commands/errors";
import { spotlightCommands } from "../../commands/spotlight";
import { ActionPage, type PageActions } from "./action-pages";
import { EMPTY_LISTS, containerDisplayName, firstTag, imageLabel, loadPaletteLists, paletteSize, type PaletteLists } from "./palette-data";
import { PaletteItem, StateBadge } from "./palette-items";
import type { PalettePage } from "./palette-pages";
import { ACTION_ITEMS, PAGE_ITEMS, type RouteItem } from "./palette-routes";
import { usePaletteLanguage } from "./use-palette-language";
import { hidePalette, usePaletteWindow } from "./use-palette-window";

/** An upward scroll that stops this close to the top goes the rest of the way. */
const SNAP_PX = 32;

// A navigation failure is not reported; the core hides the palette on success.
const go = (route: string) => void spotlightCommands.navigateMainWindow(route).catch(() => {});

export function CommandPalette() {
  const { t } = useTranslation();
  const [lists, setLists] = useState<PaletteLists>(EMPTY_LISTS);
  const [stack, setStack] = useState<PalettePage[]>([]);
  const [search, setSearch] = useState("");
  const [keyboardMode, setKeyboardMode] = useState(false);
  const pointer = useRef<{ x: number; y: number } | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const refreshSeq = useRef(0);
  const lastScrollTop = useRef(0);
  const snapFrame = useRef(0);

  const refresh = useCallback(async () => {
    // Only the latest refresh lands, whichever answers last.
    const seq = ++refreshSeq.current;
    const next = await loadPaletteLists();
    if (seq === refreshSeq.current) setLists(next);
  }, []);

  useEffect(() => {
    void refresh();
  }, [refresh]);
  useEffect(() => () => cancelAnimationFrame(snapFrame.current), []);

  const { startDrag } = usePaletteWindow(() => {
    // Toasts wait while the window is hidden; those of the last showing are done with.
    toast.dismiss();
    inputRef.current?.focus();
    void refresh();
  });
  usePaletteLanguage();

  const page = stack.at(-1);
  useEffect(() => inputRef.current?.focus(), [page]);

  const open = (next: PalettePage) => {
    setStack((s) => [...s, next]);
    setSearch("");
  };
  const back = () => {
    setStack((s) => s.slice(0, -1));
    setSearch("");
  };

  const actions: PageActions = {
    go,
    async run(action, name, send) {
      try {
        await send();
      } catch (error) {
        toast.error(t("commandPalette.toast.error", { action, message: getErrorMessage(error) }));
        return;
      }
      toast.success(t("commandPalette.toast.success", { action, name }));
      setStack([]);
      setSearch("");
      hidePalette();
    },
  };

  function onKeyDown(event: KeyboardEvent) {
    if (event.key === "ArrowUp" || event.key === "ArrowDown") {
      setKeyboardMode(true);
    } else if (event.key === "Escape") {
      event.preventDefault();
      if (stack.length) back();
      else hidePalette();
    } else if (event.key === "Backspace" && search === "" && stack.length) {
      event.preventDefault();
      back();
    }
  }

  // A list scrolling under a still pointer sends moves at the same spot: those keep keyboard mode.
  function onPointerMove(event: PointerEvent) {
    const at = { x: event.clientX, y: event.clientY };
    const last = pointer.current;
    pointer.current = at;
    if (keyboardMode && (!last || last.x !== at.x || last.y !== at.y)) setKeyboardMode(false);
  }

  function onScroll(event: UIEvent<HTMLDivElement>) {
    const list = event.currentTarget;
    cancelAnimationFrame(snapFrame.current);
    const top = list.scrollTop;
    const upward = top < lastScrollTop.current;
    lastScrollTop.current = top;
    if (upward && top > 0 && top < SNAP_PX) {
      snapFrame.current = requestAnimationFrame(() => {
        list.scrollTop = 0;
      });
    }
  }

  const routeItem = (item: RouteItem) => (
    <PaletteItem key={item.textKey} icon={item.icon} text={t(item.textKey)} onSelect={() => go(item.route)} />
  );

  return (
    <div className="h-screen p-2">
      <div className="flex h-full flex-col overflow-hidden rounded-2xl border bg-popover/95 text-popover-foreground shadow-lg">
        <div className="h-4 shrink-0" onMouseDown={startDrag} data-drag-strip />
        <Command
          className="min-h-0 flex-1 rounded-none bg-transparent"
          disablePointerSelection={keyboardMode}
          onKeyDown={onKeyDown}
          onPointerMove={onPointerMove}
        >
          <CommandInput
            ref={inputRef}
            autoFocus
            value={search}
            onValueChange={setSearch}
            placeholder={page?.title ?? t("commandPalette.placeholder")}
            before={
              page && (
                <button
                  type="button"
                  aria-label={t("common.back")}
                  onClick={back}
                  className="-ml-1 flex size-6 shrink-0 items-center justify-center rounded text-muted-foreground hover:bg-accent hover:text-foreground"
                >
                  <ArrowLeft className="size-4" />
                </button>
              )
            }
          />
          <CommandList className="max-h-[360px] min-h-0 flex-1" onScroll={onScroll}>
            <CommandEmpty>{t("commandPalette.noResults")}</CommandEmpty>
            {page ? <ActionPage page={page} actions={actions} /> : <RootPage lists={lists} open={open} routeItem={routeItem} />}
          </CommandList>
        </Command>
      </div>
    </div>
  );
}

function RootPage({ lists, open, routeItem }: { lists: PaletteLists; open(page: PalettePage): void; routeItem(item: RouteItem): ReactNode }) {
  const { t } = useTranslation();
  return (
    <>
      <CommandGroup heading={t("commandPalette.groups.pages")}>{PAGE_ITEMS.map(routeItem)}</CommandGroup>
      {lists.containers.length > 0 && (
        <CommandGroup heading={t("commandPalette.groups.containers")}>
          {lists.containers.map((c) => {
            const name = containerDisplayName(c);
            const state = c.State ?? "";
            return (
              <PaletteItem
                key={c.Id}
                icon={Box}
                text={name}
                value={`container ${name}`}
                onSelect={() => open({ id: "container-actions", title: name, data: { containerId: c.Id, containerName: name, state } })}
              >
                <StateBadge state={state} />
              </PaletteItem>
            );
          })}
        </CommandGroup>
      )}
      {lists.images.length > 0 && (
        <CommandGroup heading={t("commandPalette.groups.images")}>
          {lists.images.map((image) => {
            const name = firstTag(image) ?? image.Id;
            return (
              <PaletteItem
                key={image.Id}
                icon={Layers}
                text={imageLabel(image)}
                value={`image ${name}`}
                onSelect={() => open({ id: "image-actions", title: name, data: { imageId: image.Id, imageName: name } })}
              >
                {typeof image.Size === "number" && <span className="shrink-0 text-xs text-muted-foreground">{paletteSize(image.Size)}</span>}
              </PaletteItem>
            );
          })}
        </CommandGroup>
      )}
      {lists.composeProjects.length > 0 && (
        <CommandGroup heading={t("commandPalette.groups.compose")}>
          {lists.composeProjects.map((p) => (
            <PaletteItem
              key={p.name}
              icon={Boxes}
              text={p.name}
              value={`compose ${p.name}`}
              onSelect={() =>
                open({
                  id: "compose-actions",
                  title: p.name,
                  data: { options: composeOptionsOf(p), containerCount: p.containerCount },
                })
              }
            >
              <StateBadge state={p.status} />
            </PaletteItem>
          ))}
        </CommandGroup>
      )}
      {lists.networks.length > 0 && (
        <CommandGroup heading={t("commandPalette.groups.networks")}>
          {lists.networks.map((n) => (
            <PaletteItem
              key={n.Id}
              icon={Network}
              text={n.Name}
              value={`network ${n.Name}`}
              onSelect={() => open({ id: "network-actions", title: n.Name || n.Id, data: { networkId: n.Id, networkName: n.Name } })}
            />
          ))}
        </CommandGroup>
      )}
      {lists.volumes.length > 0 && (
        <CommandGroup heading={t("commandPalette.groups.volumes")}>
          {lists.volumes.map((v) => (
            <PaletteItem
              key={v.Name}
              icon={HardDrive}
              text={v.Name}
              value={`volume ${v.Name}`}
              onSelect={() => open({ id: "volume-actions", title: v.Name, data: { volumeName: v.Name } })}
            />
          ))}
        </CommandGroup>
      )}
      <CommandGroup heading={t("commandPalette.groups.actions")}>{ACTION_ITEMS.map(routeItem)}</CommandGroup>
    </>
  );
}
