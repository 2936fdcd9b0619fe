// The header of the container list: title, view switch, "Show All", batch mode, refresh, update check, create.
import { useTranslation } from "react-i18next";
import { ArchiveRestore, LayoutList, ListChecks, Plus, Rows3 } from "lucide-react";
import { RefreshButton } from "../../components/refresh-button";
import { Button } from "../../components/ui/button";
import { Label, Switch } from "../../components/ui/inputs";
import { WithTooltip } from "../../components/ui/tooltip";
import { cn } from "../../lib/utils";
import { useAppStore } from "../../stores/app";
import { useSettingsStore } from "../../stores/settings-store";
import { useContainerPageStore } from "./container-page-store";
import { useContainerPage } from "./list/container-page-context";
import { CheckUpdatesButton } from "./upgrade";

function ViewSwitch() {
  const { t } = useTranslation();
  const mode = useContainerPageStore.use.viewMode();
  const setMode = useContainerPageStore.use.setViewMode();
  const option = (value: "flat" | "grouped", label: string, Icon: typeof LayoutList) => (
    <button
      type="button"
      role="radio"
      aria-checked={mode === value}
      onClick={() => setMode(value)}
      className={cn(
        "inline-flex h-7 items-center gap-1.5 rounded-md px-2.5 text-xs font-medium transition-colors outline-none focus-visible:ring-2 focus-visible:ring-ring/40",
        mode === value ? "bg-background text-foreground shadow-sm" : "text-muted-foreground hover:text-foreground",
      )}
    >
      <Icon className="size-3.5" />
      {label}
    </button>
  );
  return (
    <div role="radiogroup" className="inline-flex h-8 items-center rounded-lg bg-muted p-0.5">
      {option("flat", t("container.listView"), LayoutList)}
      {option("grouped", t("container.groupedView"), Rows3)}
    </div>
  );
}

export function ContainerHeader() {
  const { t } = useTranslation();
  const showAll = useSettingsStore.use.showAllContainers();
  const batchMode = useContainerPageStore.use.batchMode();
  const setBatchMode = useContainerPageStore.use.setBatchMode();
  const { openCreate, openRestore } = useContainerPage();
  const refresh = () => useAppStore.getState().refreshContainerLists();
  // The button also has the list it fetches checked for updates again.
  const refreshAndCheck = () => {
    useAppStore.getState().forgetUpgradeAutoCheck();
    return refresh();
  };

  return (
    <div className="flex flex-wrap items-center justify-between gap-3 pb-3">
      <div className="flex items-center gap-3">
        <h1 className="text-xl font-semibold tracking-tight">{t("nav.containers")}</h1>
        <ViewSwitch />
      </div>
      <div className="flex flex-wrap items-center gap-2">
        <div className="flex items-center gap-2 pr-1">
          <Switch
            id="container-show-all"
            checked={showAll}
            onCheckedChange={(on) => {
              useSettingsStore.getState().setShowAllContainers(on);
              void refresh();
            }}
          />
          <Label htmlFor="container-show-all" className="text-xs">
            {t("containerList.showAll")}
          </Label>
        </div>
        <WithTooltip label={t("containerList.batchMode")}>
          <Button
            variant={batchMode ? "secondary" : "outline"}
            size="icon"
            className="size-8"
            aria-pressed={batchMode}
            aria-label={t("containerList.batchMode")}
            onClick={() => setBatchMode(!batchMode)}
          >
            <ListChecks />
          </Button>
        </WithTooltip>
        <RefreshButton onRefresh={refreshAndCheck} />
        <CheckUpdatesButton />
        <Button variant="outline" size="sm" onClick={() => openRestore()}>
          <ArchiveRestore />
          {t("container.restore.restoreButton")}
        </Button>
        <Button size="sm" onClick={() => openCreate()}>
          <Plus />
          {t("common.create")}
        </Button>
      </div>
    </div>
  );
}
