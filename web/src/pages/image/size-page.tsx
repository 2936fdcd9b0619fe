// The image size analysis page ("/image/size"): how one image's size spreads over its layers,
// as a bar, a legend and a table, with the analysis copied or saved as JSON.
import { useCallback, useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate, useSearchParams } from "react-router";
import type { ColumnDef } from "@tanstack/react-table";
import { ArrowLeft, ChevronLeft, ChevronRight, Download, Layers, Loader2, RefreshCw } from "lucide-react";
import { toast } from "sonner";
import { save as saveFileDialog } from "../../api/dialog";
import { writeTextFile } from "../../api/fs";
import { getErrorMessage } from "../../commands/errors";
import { imageCommands } from "../../commands/image";
import { DataTable } from "../../components/data-table";
import { PageContainer } from "../../components/page-container";
import { Button } from "../../components/ui/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "../../components/ui/menus";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../../components/ui/select";
import { copyText } from "../../lib/clipboard";
import { formatBytes, formatRelativeTime } from "../../lib/format";
import { ROUTES } from "../../lib/routes";
import { cn } from "../../lib/utils";
import { useAppStore } from "../../stores/app";
import { useStoredColumnSizing } from "../../stores/column-sizing";
import { analysisFileName, analysisRecord, effectiveLayers, imageLabel, LAYER_COLORS, layerRows, totalSize, type HistoryItem, type LayerRow } from "./size-rules";

const pct = (p: number) => `${p.toFixed(1)}%`;

function Swatch({ row }: { row: LayerRow }) {
  return <span className={cn("inline-flex size-5 items-center justify-center rounded text-[10px] font-medium text-white", LAYER_COLORS[row.colorIndex])}>{row.index + 1}</span>;
}

function Distribution({ rows }: { rows: LayerRow[] }) {
  const { t } = useTranslation();
  const [collapsed, setCollapsed] = useState(false);
  const effective = effectiveLayers(rows);
  const tip = (r: LayerRow) => `#${r.index + 1} ${formatBytes(r.Size)} ${pct(r.percentage)}`;
  return (
    <section className={cn("flex shrink-0 flex-col rounded-lg border p-3", collapsed ? "w-16" : "w-80")} aria-label={t("imageSize.distribution")}>
      <div className="mb-2 flex items-center justify-between">
        {!collapsed && <h2 className="text-sm font-medium">{t("imageSize.distribution")}</h2>}
        <Button variant="ghost" size="icon" className="size-6" aria-label={t("imageSize.toggle")} onClick={() => setCollapsed(!collapsed)}>
          {collapsed ? <ChevronRight /> : <ChevronLeft />}
        </Button>
      </div>
      {collapsed ? (
        <div className="flex w-8 flex-1 flex-col overflow-hidden rounded">
          {effective.map((r) => (
            <div key={r.index} title={tip(r)} style={{ height: `${r.percentage}%` }} className={cn("flex items-center justify-center text-[10px] text-white", LAYER_COLORS[r.colorIndex])}>
              {r.percentage >= 3 ? r.index + 1 : null}
            </div>
          ))}
        </div>
      ) : (
        <>
          <div className="text-2xl font-semibold">{formatBytes(totalSize(rows))}</div>
          <div className="mb-3 text-xs text-muted-foreground">
            {t("imageSize.total")} · {rows.length} {t("imageSize.layers")} · {effective.length} {t("imageSize.withSize")}
          </div>
          <div className="mb-3 flex h-8 overflow-hidden rounded" data-testid="size-bar">
            {effective.map((r) => (
              <div key={r.index} title={tip(r)} style={{ width: `${r.percentage}%` }} className={cn("flex items-center justify-center text-[10px] text-white", LAYER_COLORS[r.colorIndex])}>
                {r.percentage >= 5 ? r.index + 1 : null}
              </div>
            ))}
          </div>
          <ul className="min-h-0 flex-1 space-y-1 overflow-y-auto text-xs" data-testid="size-legend">
            {effective.map((r, i) => (
              <li key={r.index} className="flex items-center gap-2 animate-in fade-in-0" style={{ animationDelay: `${Math.min(i * 0.03, 0.6)}s` }}>
                <Swatch row={r} />
                <span className="font-mono">{formatBytes(r.Size)}</span>
                <span className="ml-auto text-muted-foreground">{pct(r.percentage)}</span>
              </li>
            ))}
          </ul>
        </>
      )}
    </section>
  );
}

function layerColumns(t: (k: string) => string): ColumnDef<LayerRow, any>[] {
  return [
    { id: "index", accessorFn: (r) => r.index, header: "#", size: 60, minSize: 50, enableSorting: false, enableResizing: false, cell: ({ row }) => <Swatch row={row.original} /> },
    { id: "Size", accessorFn: (r) => r.Size, header: t("imageSize.columns.size"), size: 100, minSize: 80, sortDescFirst: true, cell: ({ row }) => <span className="font-mono text-xs">{row.original.Size ? formatBytes(row.original.Size) : "-"}</span> },
    {
      id: "percentage",
      accessorFn: (r) => r.percentage,
      header: "%",
      size: 140,
      minSize: 100,
      sortDescFirst: true,
      cell: ({ row }) => (
        <span className="inline-flex items-center gap-2">
          <span className="h-1.5 w-16 overflow-hidden rounded bg-muted">
            <span className={cn("block h-full", LAYER_COLORS[row.original.colorIndex])} style={{ width: `${row.original.percentage}%` }} />
          </span>
          <span className="text-xs">{pct(row.original.percentage)}</span>
        </span>
      ),
    },
    {
      id: "CreatedBy",
      accessorFn: (r) => r.CreatedBy,
      header: t("imageSize.columns.command"),
      size: 400,
      minSize: 200,
      enableSorting: false,
      cell: ({ row }) => <span className="block truncate font-mono text-xs" title={row.original.CreatedBy}>{row.original.CreatedBy || "-"}</span>,
    },
    {
      id: "Created",
      accessorFn: (r) => r.Created,
      header: t("imageSize.columns.created"),
      size: 120,
      minSize: 100,
      enableSorting: false,
      enableResizing: false,
      cell: ({ row }) => <span className="text-muted-foreground">{row.original.Created ? formatRelativeTime(row.original.Created) : "-"}</span>,
    },
  ];
}

export default function SizePage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const images = useAppStore.use.images();
  const [selected, setSelected] = useState(params.get("id") ?? "");
  const [rows, setRows] = useState<LayerRow[]>([]);
  const [record, setRecord] = useState<Record<string, unknown> | null>(null);
  const [loading, setLoading] = useState(false);
  const [exporting, setExporting] = useState(false);
  const sizing = useStoredColumnSizing("imageSize");
  const columns = useMemo(() => layerColumns(t), [t]);

  useEffect(() => {
    const id = params.get("id");
    if (id) setSelected(id);
  }, [params]);

  const load = useCallback(async (id: string) => {
    setLoading(true);
    setRows([]);
    setRecord(null);
    try {
      const history = ((await imageCommands.imageHistory(id)) ?? []) as HistoryItem[];
      setRows(layerRows(history));
    } catch (error) {
      toast.error(`Failed to load image layers: ${getErrorMessage(error)}`);
    }
    setLoading(false);
    imageCommands.inspectImage(id).then(setRecord, (error) => console.error(error));
  }, []);

  useEffect(() => {
    if (selected) void load(selected);
  }, [selected, load]);

  const label = imageLabel(selected, images);
  const exportText = () => JSON.stringify(analysisRecord(record, rows), null, 2);
  const copy = async () => {
    if (!selected || !rows.length) return;
    try {
      await copyText(exportText());
      toast.success(t("imageSize.copied"));
    } catch {
      toast.error(t("imageSize.exportFailed"));
    }
  };
  const saveJson = async () => {
    if (!selected || !rows.length) return;
    const path = await saveFileDialog({ defaultPath: analysisFileName(label), filters: [{ name: t("imageSize.jsonFiles"), extensions: ["json"] }] });
    if (!path) return;
    setExporting(true);
    const id = toast.loading(t("imageSize.exporting"));
    try {
      await writeTextFile(path, exportText());
      toast.success(t("imageSize.exported"), { id });
    } catch {
      toast.error(t("imageSize.exportFailed"), { id });
    } finally {
      setExporting(false);
    }
  };

  const selector = (
    <div className="flex items-center gap-2">
      <Select value={selected} onValueChange={setSelected}>
        <SelectTrigger className="w-[280px]" aria-label={t("imageSize.select")}>
          <SelectValue placeholder={t("imageSize.select")}>{selected ? label : undefined}</SelectValue>
        </SelectTrigger>
        <SelectContent>
          {images.map((i) => (
            <SelectItem key={i.Id} value={i.Id}>
              {imageLabel(i.Id, images)}
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
      <Button variant="outline" size="sm" disabled={loading || !selected} onClick={() => void load(selected)}>
        <RefreshCw className={cn(loading && "animate-spin")} />
        {t("common.refresh")}
      </Button>
      <DropdownMenu modal={false}>
        <DropdownMenuTrigger asChild>
          <Button variant="outline" size="sm" disabled={exporting || loading || !selected || !rows.length}>
            <Download />
            {t("imageSize.export")}
          </Button>
        </DropdownMenuTrigger>
        <DropdownMenuContent align="end">
          <DropdownMenuItem onSelect={() => void copy()}>{t("imageSize.copy")}</DropdownMenuItem>
          <DropdownMenuItem onSelect={() => void saveJson()}>{t("imageSize.exportJson")}</DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>
    </div>
  );

  return (
    <PageContainer>
      <div className="flex flex-wrap items-center justify-between gap-3 pb-3">
        <div className="flex items-center gap-2">
          <Button variant="ghost" size="icon" className="size-8" aria-label={t("imageSize.back")} onClick={() => navigate(ROUTES.image)}>
            <ArrowLeft />
          </Button>
          <h1 className="text-xl font-semibold tracking-tight">{t("imageSize.title")}</h1>
        </div>
        {selected && selector}
      </div>
      {!selected ? (
        <div className="flex flex-1 flex-col items-center justify-center gap-3 animate-in fade-in-0 duration-150">
          <p className="text-muted-foreground">{t("imageSize.select")}</p>
          {selector}
        </div>
      ) : loading ? (
        <div className="flex flex-1 items-center justify-center gap-2 text-muted-foreground animate-in fade-in-0 duration-150">
          <Loader2 className="size-4 animate-spin" />
          {t("imageSize.loading")}
        </div>
      ) : !rows.length ? (
        <div className="flex flex-1 items-center justify-center text-muted-foreground animate-in fade-in-0 duration-150">{t("imageSize.noLayers")}</div>
      ) : (
        <div className="flex min-h-0 flex-1 gap-3 animate-in fade-in-0 duration-150">
          <Distribution rows={rows} />
          <section className="flex min-w-0 flex-1 flex-col rounded-lg border p-3">
            <h2 className="mb-2 text-sm font-medium">
              {t("imageSize.layerDetails")} ({rows.length} {t("imageSize.layers")})
            </h2>
            <DataTable
              {...sizing}
              data={rows}
              columns={columns}
              getRowId={(r) => String(r.index)}
              emptyIcon={Layers}
              emptyText={t("imageSize.noLayers")}
              canExpand={(r) => Boolean(r.CreatedBy)}
              renderExpanded={(r) => <pre className="whitespace-pre-wrap break-all px-4 py-2 font-mono text-xs">{r.CreatedBy}</pre>}
            />
          </section>
        </div>
      )}
    </PageContainer>
  );
}
