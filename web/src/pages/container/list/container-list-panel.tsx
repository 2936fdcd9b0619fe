// One container table with its search field and batch bar: the flat list, or a card's compact table.
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Container, X } from "lucide-react";
import type { RowSelectionState } from "@tanstack/react-table";
import type { ContainerSummary } from "../../../commands/container";
import { BatchActionBar } from "../../../components/batch-action-bar";
import { DataTable } from "../../../components/data-table";
import { SearchBox } from "../../../components/search-box";
import { Button } from "../../../components/ui/button";
import { useStoredColumnSizing } from "../../../stores/column-sizing";
import { useContainerPageStore } from "../container-page-store";
import { containerColumns } from "./container-columns";
import { ContainerDetails } from "./container-details";
import { useContainerBatchActions } from "./container-batch-actions";
import { batchItemLabel, batchItems, containerRowKey, hasDetails, matchesSearch } from "./container-rules";
import { useSearchShowsAll } from "./use-search-shows-all";

export function ContainerListPanel({ containers, compact = false }: { containers: ContainerSummary[]; compact?: boolean }) {
  const { t } = useTranslation();
  const batchMode = useContainerPageStore.use.batchMode();
  const [query, setQuery] = useState("");
  const [selection, setSelection] = useState<RowSelectionState>({});
  useSearchShowsAll(query);

  const columns = useMemo(() => containerColumns(t), [t]);
  const rows = useMemo(() => containers.filter((c) => matchesSearch(c, query)), [containers, query]);
  const items = useMemo(() => {
    const byKey = new Map(rows.map((c, i) => [containerRowKey(c, i), c]));
    return batchItems(Object.keys(selection).flatMap((key) => (selection[key] && byKey.get(key) ? [byKey.get(key) as ContainerSummary] : [])));
  }, [rows, selection]);
  const actions = useContainerBatchActions();
  const sizing = useStoredColumnSizing("container");
  const unnamed = t("containerList.batch.unnamed");

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="mb-2 flex items-center gap-1">
        <SearchBox value={query} onChange={setQuery} placeholder={t("containerList.searchPlaceholder")} className="w-full max-w-sm" />
        {query && (
          <Button variant="ghost" size="icon" className="size-8" aria-label={t("containerList.clearSearch")} title={t("containerList.clearSearch")} onClick={() => setQuery("")}>
            <X />
          </Button>
        )}
      </div>
      <BatchActionBar
        visible={batchMode}
        selected={items}
        itemLabel={(item) => batchItemLabel(item, unnamed)}
        actions={actions}
        selectedText={t("containerList.batch.selected", { count: items.length })}
        clearText={t("containerList.batch.clearSelection")}
        onClearSelection={() => setSelection({})}
      />
      <DataTable
        {...sizing}
        data={rows}
        columns={columns}
        getRowId={containerRowKey}
        emptyIcon={Container}
        emptyText={t("container.noContainersFound")}
        batchMode={batchMode}
        selection={selection}
        onSelectionChange={setSelection}
        canExpand={hasDetails}
        renderExpanded={(c) => <ContainerDetails container={c} />}
        className={compact ? "max-h-[400px] flex-none" : undefined}
      />
    </div>
  );
}
