// The image table with its search field and batch bar.
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Box, Trash2 } from "lucide-react";
import type { RowSelectionState } from "@tanstack/react-table";
import { getErrorMessage } from "../../commands/errors";
import { imageCommands, type ImageSummary } from "../../commands/image";
import type { BatchAction } from "../../components/batch-action";
import { BatchActionBar } from "../../components/batch-action-bar";
import { DataTable } from "../../components/data-table";
import { SearchBox } from "../../components/search-box";
import { Badge } from "../../components/ui/badge";
import { useAppStore } from "../../stores/app";
import { useStoredColumnSizing } from "../../stores/column-sizing";
import { imageColumns } from "./image-columns";
import { useImagePageStore } from "./image-page-store";
import { hasLabels, itemLabel, labelTexts, matchesSearch } from "./image-rules";

function ImageLabels({ image }: { image: ImageSummary }) {
  const { t } = useTranslation();
  return (
    <div className="px-4 py-3">
      <h4 className="mb-2 text-xs font-medium text-muted-foreground">{t("images.labels")}</h4>
      <div className="flex flex-wrap gap-1">
        {labelTexts(image).map((text) => (
          <Badge key={text} variant="outline" className="font-mono text-xs">
            {text}
          </Badge>
        ))}
      </div>
    </div>
  );
}

function useDeleteAction(): BatchAction<ImageSummary>[] {
  const { t } = useTranslation();
  return useMemo(
    () => [
      {
        id: "delete",
        label: t("images.batch.delete"),
        icon: <Trash2 />,
        variant: "destructive",
        confirmTitle: t("images.batch.deleteTitle"),
        confirmDescription: (count) => t("images.batch.deleteDescription", { count }),
        confirmButtonLabel: t("images.batch.delete"),
        workingLabel: t("images.batch.removing"),
        onExecute: (items) => Promise.allSettled(items.filter((i) => i.Id).map((i) => imageCommands.removeImage(i.Id, { force: true }))),
        getSuccessMessage: (count) => t("images.batch.deleted", { count }),
        getPartialFailureMessage: (success, failed) => t("images.batch.partialFailure", { success, failed }),
        getErrorMessage: (error) => getErrorMessage(error) || t("images.batch.failed"),
      },
    ],
    [t],
  );
}

export function ImageListPanel() {
  const { t } = useTranslation();
  const images = useAppStore.use.images();
  const batchMode = useImagePageStore.use.batchMode();
  const [query, setQuery] = useState("");
  const [searching, setSearching] = useState(false);
  const [selection, setSelection] = useState<RowSelectionState>({});
  useEffect(() => {
    if (!query) return setSearching(false);
    setSearching(true);
    const timer = setTimeout(() => setSearching(false), 300);
    return () => clearTimeout(timer);
  }, [query]);

  const columns = useMemo(() => imageColumns(t), [t]);
  const rows = useMemo(() => images.filter((i) => matchesSearch(i, query)), [images, query]);
  const selected = useMemo(() => rows.filter((i) => selection[i.Id]), [rows, selection]);
  const actions = useDeleteAction();
  const sizing = useStoredColumnSizing("image");

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="mb-2 flex items-center gap-1" aria-busy={searching}>
        <SearchBox value={query} onChange={setQuery} placeholder={t("images.searchPlaceholder")} className="w-full max-w-sm" />
      </div>
      <BatchActionBar
        visible={batchMode}
        selected={selected}
        itemLabel={itemLabel}
        actions={actions}
        selectedText={t("images.batch.selected", { count: selected.length })}
        clearText={t("images.batch.clearSelection")}
        onClearSelection={() => setSelection({})}
      />
      <DataTable
        {...sizing}
        data={rows}
        columns={columns}
        getRowId={(i) => i.Id}
        emptyIcon={Box}
        emptyText={t("images.noImages")}
        batchMode={batchMode}
        selection={selection}
        onSelectionChange={setSelection}
        canExpand={hasLabels}
        renderExpanded={(i) => <ImageLabels image={i} />}
      />
    </div>
  );
}
