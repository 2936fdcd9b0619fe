// The Volumes page ("/volume"): the engine's volumes with their sizes and reference counts,
// search, sorting, detail rows, batch delete, and the create, inspect, remove and prune dialogs.
import { useCallback, useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import type { RowSelectionState } from "@tanstack/react-table";
import { HardDrive, ListChecks, Plus, Trash2 } from "lucide-react";
import { getErrorMessage } from "../../commands/errors";
import { volumeCommands, type VolumeSummary } from "../../commands/volume";
import type { BatchAction } from "../../components/batch-action";
import { BatchActionBar } from "../../components/batch-action-bar";
import { DataTable } from "../../components/data-table";
import { PageContainer } from "../../components/page-container";
import { RefreshButton } from "../../components/refresh-button";
import { SearchBox } from "../../components/search-box";
import { Badge } from "../../components/ui/badge";
import { Button } from "../../components/ui/button";
import { Card } from "../../components/ui/card";
import { WithTooltip } from "../../components/ui/tooltip";
import { useAppStore } from "../../stores/app";
import { useStoredColumnSizing } from "../../stores/column-sizing";
import { volumeColumns } from "./volume-columns";
import { CreateVolumeDialog, InspectVolumeDialog, PruneVolumesDialog, RemoveVolumeDialog, StatusPairs } from "./volume-dialogs";
import { VolumePageContext, type VolumePageActions } from "./volume-page-context";
import { hasDetails, inUse, matchesSearch, megabytes, pairTexts, rowId, usageOf } from "./volume-rules";

function Details({ volume }: { volume: VolumeSummary }) {
  const { t } = useTranslation();
  const labels = pairTexts(volume.Labels);
  const options = pairTexts(volume.Options);
  const status = Object.keys(volume.Status ?? {}).length > 0;
  const badges = (texts: string[]) => (
    <div className="flex flex-wrap gap-1">
      {texts.map((text) => (
        <Badge key={text} variant="outline" className="font-mono text-xs">
          {text}
        </Badge>
      ))}
    </div>
  );
  return (
    <div className="grid gap-3 px-4 py-3 text-sm">
      {labels.length > 0 && (
        <div>
          <h4 className="mb-1 text-xs font-medium text-muted-foreground">{t("container.labels")}</h4>
          {badges(labels)}
        </div>
      )}
      {options.length > 0 && (
        <div>
          <h4 className="mb-1 text-xs font-medium text-muted-foreground">{t("volume.fields.driverOptions")}</h4>
          {badges(options)}
        </div>
      )}
      {status && (
        <div>
          <h4 className="mb-1 text-xs font-medium text-muted-foreground">{t("volume.inspect.status")}</h4>
          <StatusPairs status={volume.Status} />
        </div>
      )}
    </div>
  );
}

function SummaryCard({ title, value }: { title: string; value: string }) {
  return (
    <Card className="p-4">
      <div className="text-xs text-muted-foreground">{title}</div>
      <div className="mt-1 text-2xl font-semibold" aria-label={title}>
        {value}
      </div>
    </Card>
  );
}

type Target = VolumeSummary | null;

export default function VolumePage() {
  const { t } = useTranslation();
  const volumes = useAppStore.use.volumes();
  const usage = useAppStore.use.volumeUsage();
  const pending = useAppStore.use.pendingVolumeAction();
  const [query, setQuery] = useState("");
  const [batchMode, setBatchMode] = useState(false);
  const [selection, setSelection] = useState<RowSelectionState>({});
  const [creating, setCreating] = useState(false);
  const [pruning, setPruning] = useState(false);
  const [inspecting, setInspecting] = useState<Target>(null);
  const [removing, setRemoving] = useState<Target>(null);
  const [inspectOpen, setInspectOpen] = useState(false);
  const [removeOpen, setRemoveOpen] = useState(false);

  useEffect(() => {
    void useAppStore.getState().fetchVolumes();
  }, []);

  const actions = useMemo<VolumePageActions>(
    () => ({
      openInspect: (v) => {
        setInspecting(v);
        setInspectOpen(true);
      },
      openRemove: (v) => {
        setRemoving(v);
        setRemoveOpen(true);
      },
    }),
    [],
  );

  // A request of the command palette waits until its volume is listed.
  useEffect(() => {
    if (!pending) return;
    const volume = volumes.find((v) => v.Name === pending.volumeName);
    if (!volume) return;
    useAppStore.getState().setPendingVolumeAction(null);
    if (pending.action === "inspect") actions.openInspect(volume);
    else if (pending.action === "remove") actions.openRemove(volume);
  }, [pending, volumes, actions]);

  const usageFor = useCallback((v: VolumeSummary) => usageOf(v, usage), [usage]);
  const columns = useMemo(() => volumeColumns(t, usageFor), [t, usageFor]);
  const rows = useMemo(() => volumes.filter((v) => matchesSearch(v, query)), [volumes, query]);
  const selected = useMemo(() => {
    const names = new Set<string>();
    rows.forEach((v, i) => selection[rowId(v, i)] && v.Name && names.add(v.Name));
    return [...names];
  }, [rows, selection]);
  const sizing = useStoredColumnSizing("volume");

  const inUseCount = volumes.filter((v) => inUse(usageFor(v))).length;
  const totalSize = volumes.reduce((sum, v) => sum + (usageFor(v)?.Size ?? 0), 0);

  const batch = useMemo<BatchAction<string>[]>(
    () => [
      {
        id: "delete",
        label: t("common.delete"),
        icon: <Trash2 />,
        variant: "destructive",
        confirmTitle: t("volume.batch.deleteTitle"),
        confirmDescription: (count) => t("volume.batch.deleteConfirm", { count }),
        confirmButtonLabel: t("common.delete"),
        workingLabel: t("common.removing"),
        onExecute: (names) => Promise.allSettled(names.map((name) => volumeCommands.removeVolume(name))),
        getSuccessMessage: (count) => t("volume.batch.deleteSuccess", { count }),
        getPartialFailureMessage: (success, failed) => t("volume.batch.partialFailure", { success, failed }),
        getErrorMessage: (error) => getErrorMessage(error) || t("volume.batch.actionFailed"),
      },
    ],
    [t],
  );

  return (
    <VolumePageContext.Provider value={actions}>
      <PageContainer>
        <div className="flex flex-wrap items-center justify-between gap-3 pb-3">
          <h1 className="text-xl font-semibold tracking-tight">{t("nav.volume")}</h1>
          <div className="flex flex-wrap items-center gap-2">
            <WithTooltip label={t("volume.batchMode")}>
              <Button
                variant={batchMode ? "secondary" : "outline"}
                size="icon"
                className="size-8"
                aria-pressed={batchMode}
                aria-label={t("volume.batchMode")}
                onClick={() => setBatchMode(!batchMode)}
              >
                <ListChecks />
              </Button>
            </WithTooltip>
            <RefreshButton onRefresh={() => useAppStore.getState().fetchVolumes()} label={t("common.refresh")} />
            <Button variant="outline" size="sm" disabled={volumes.length === 0} onClick={() => setPruning(true)}>
              <Trash2 />
              {t("volume.pruneUnused")}
            </Button>
            <Button size="sm" onClick={() => setCreating(true)}>
              <Plus />
              {t("volume.createVolume")}
            </Button>
          </div>
        </div>
        <div className="mb-3 grid grid-cols-3 gap-3">
          <SummaryCard title={t("volume.totalVolumes")} value={String(volumes.length)} />
          <SummaryCard title={t("volume.inUse")} value={String(inUseCount)} />
          <SummaryCard title={t("volume.totalSize")} value={megabytes(totalSize)} />
        </div>
        <div className="mb-2 flex items-center gap-1">
          <SearchBox
            value={query}
            onChange={setQuery}
            placeholder={t("volume.search.placeholder")}
            clearLabel={t("volume.search.clear")}
            className="w-full max-w-sm"
          />
        </div>
        <BatchActionBar
          visible={batchMode}
          selected={selected}
          itemLabel={(name) => name || "-"}
          actions={batch}
          selectedText={t("volume.batch.selected", { count: selected.length })}
          clearText={t("volume.batch.clearSelection")}
          onClearSelection={() => setSelection({})}
        />
        <DataTable
          {...sizing}
          data={rows}
          columns={columns}
          getRowId={rowId}
          emptyIcon={HardDrive}
          emptyText={t("volume.noVolumesFound")}
          batchMode={batchMode}
          selection={selection}
          onSelectionChange={setSelection}
          canExpand={hasDetails}
          renderExpanded={(v) => <Details volume={v} />}
        />
      </PageContainer>
      <CreateVolumeDialog open={creating} onClose={() => setCreating(false)} />
      <InspectVolumeDialog open={inspectOpen} volume={inspecting} onClose={() => setInspectOpen(false)} />
      <RemoveVolumeDialog open={removeOpen} volume={removing} onClose={() => setRemoveOpen(false)} />
      <PruneVolumesDialog open={pruning} onClose={() => setPruning(false)} />
    </VolumePageContext.Provider>
  );
}
