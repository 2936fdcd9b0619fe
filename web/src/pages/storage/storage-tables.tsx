// The rows of one kind of disk usage, in a short scrolling table.
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import type { ColumnDef } from "@tanstack/react-table";
import { Database } from "lucide-react";
import type { SystemDfBuildCache, SystemDfContainer, SystemDfImage, SystemDfSummary, SystemDfVolume } from "../../commands/system";
import { DataTable } from "../../components/data-table";
import { containerStateVariant } from "../../components/status-badge";
import { Badge } from "../../components/ui/badge";
import { formatBytes, formatTimestamp } from "../../lib/format";
import { useStoredColumnSizing } from "../../stores/column-sizing";
import type { DfKind } from "./df-totals";


type T = (key: string) => string;

/** The first name without its leading slashes, else the short id. */
export const containerName = (c: SystemDfContainer) => c.names[0]?.replace(/^\/+/, "") || c.id.slice(0, 12);

/** A local date and time, "-" when the engine gave none, the engine's own text when it does not parse. */
export function createdText(createdAt: string): string {
  if (!createdAt) return "-";
  const ms = Date.parse(createdAt);
  return Number.isNaN(ms) ? createdAt : formatTimestamp(ms);
}

const bytes = (n: number) => formatBytes(n);
const orNA = (n: number, text: (n: number) => string, t: T) => (n < 0 ? t("storage.notAvailable") : text(n));

function imageColumns(t: T): ColumnDef<SystemDfImage, any>[] {
  return [
    { accessorKey: "repository", header: t("storage.column.repository"), size: 240 },
    { accessorKey: "tag", header: t("storage.column.tag"), size: 120, cell: ({ getValue }) => <Badge variant="secondary">{getValue()}</Badge> },
    { accessorKey: "size", header: t("storage.column.size"), size: 100, cell: ({ getValue }) => bytes(getValue()) },
    { accessorKey: "sharedSize", header: t("storage.column.shared"), size: 100, cell: ({ getValue }) => bytes(getValue()) },
    { accessorKey: "uniqueSize", header: t("storage.column.unique"), size: 100, cell: ({ getValue }) => bytes(getValue()) },
    { accessorKey: "containers", header: t("storage.column.containers"), size: 100 },
    {
      id: "status",
      header: t("storage.column.status"),
      size: 100,
      enableSorting: false,
      cell: ({ row }) => (row.original.containers > 0 ? <Badge>{t("storage.inUse")}</Badge> : <Badge variant="outline">{t("storage.unused")}</Badge>),
    },
  ];
}

function containerColumns(t: T): ColumnDef<SystemDfContainer, any>[] {
  return [
    { id: "name", accessorFn: containerName, header: t("storage.column.name"), size: 200 },
    { accessorKey: "image", header: t("storage.column.image"), size: 220 },
    { accessorKey: "sizeRw", header: t("storage.column.sizeRw"), size: 110, cell: ({ getValue }) => bytes(getValue()) },
    { accessorKey: "sizeRootFs", header: t("storage.column.virtualSize"), size: 110, cell: ({ getValue }) => bytes(getValue()) },
    { accessorKey: "state", header: t("storage.column.state"), size: 110, cell: ({ getValue }) => <Badge variant={containerStateVariant(getValue())}>{getValue()}</Badge> },
  ];
}

function volumeColumns(t: T): ColumnDef<SystemDfVolume, any>[] {
  return [
    { accessorKey: "name", header: t("storage.column.name"), size: 320 },
    { accessorKey: "driver", header: t("storage.column.driver"), size: 120 },
    { accessorKey: "size", header: t("storage.column.size"), size: 110, cell: ({ getValue }) => orNA(getValue(), bytes, t) },
    { accessorKey: "refCount", header: t("storage.column.references"), size: 110, cell: ({ getValue }) => orNA(getValue(), String, t) },
  ];
}

function buildCacheColumns(t: T): ColumnDef<SystemDfBuildCache, any>[] {
  return [
    { id: "id", accessorFn: (b) => b.id.slice(0, 16), header: t("storage.column.id"), size: 160 },
    { accessorKey: "type", header: t("storage.column.type"), size: 140 },
    { accessorKey: "size", header: t("storage.column.size"), size: 100, cell: ({ getValue }) => bytes(getValue()) },
    {
      accessorKey: "inUse",
      header: t("storage.column.inUse"),
      size: 100,
      cell: ({ getValue }) => (getValue() ? <Badge>{t("storage.inUse")}</Badge> : <Badge variant="outline">{t("storage.unused")}</Badge>),
    },
    { accessorKey: "shared", header: t("storage.column.shared"), size: 90, cell: ({ getValue }) => (getValue() ? t("common.yes") : t("common.no")) },
    { accessorKey: "createdAt", header: t("storage.column.created"), size: 170, cell: ({ getValue }) => createdText(getValue()) },
  ];
}

function Table<R>({ id, rows, columns, rowId }: { id: string; rows: R[]; columns: ColumnDef<R, any>[]; rowId(row: R): string }) {
  const { t } = useTranslation();
  const sizing = useStoredColumnSizing(id);
  return (
    <DataTable
      {...sizing}
      data={rows}
      columns={columns}
      getRowId={rowId}
      emptyIcon={Database}
      emptyText={t("storage.noData")}
      className="max-h-[400px] flex-none"
    />
  );
}

export function StorageTable({ kind, df }: { kind: DfKind; df: SystemDfSummary }) {
  const { t } = useTranslation();
  const columns = useMemo(
    () => ({ images: imageColumns(t), containers: containerColumns(t), volumes: volumeColumns(t), buildCache: buildCacheColumns(t) }),
    [t],
  );
  switch (kind) {
    case "images":
      return <Table id="storageImages" rows={df.images} columns={columns.images} rowId={(r) => r.id} />;
    case "containers":
      return <Table id="storageContainers" rows={df.containers} columns={columns.containers} rowId={(r) => r.id} />;
    case "volumes":
      return <Table id="storageVolumes" rows={df.volumes} columns={columns.volumes} rowId={(r) => r.name} />;
    case "buildCache":
      return <Table id="storageBuildCache" rows={df.buildCache} columns={columns.buildCache} rowId={(r) => r.id} />;
  }
}
