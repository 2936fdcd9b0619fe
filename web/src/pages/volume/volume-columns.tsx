// The columns of the volume table.
import type { ColumnDef } from "@tanstack/react-table";
import type { TFunction } from "i18next";
import { ChevronRight, EllipsisVertical } from "lucide-react";
import type { VolumeSummary, VolumeUsage } from "../../commands/volume";
import { ACTIONS_COLUMN_ID } from "../../components/data-table";
import { Badge } from "../../components/ui/badge";
import { VolumeRowMenu } from "./volume-row-menu";
import { hasDetails, refCount, sizeText } from "./volume-rules";

type UsageOf = (v: VolumeSummary) => VolumeUsage | undefined;

function createdCell(createdAt: string | undefined) {
  if (!createdAt) return <span className="text-muted-foreground">-</span>;
  const date = new Date(createdAt);
  return (
    <span className="text-muted-foreground" title={date.toLocaleString()}>
      {date.toLocaleDateString()}
    </span>
  );
}

export function volumeColumns(t: TFunction, usageOf: UsageOf): ColumnDef<VolumeSummary, any>[] {
  return [
    {
      id: "Name",
      accessorFn: (v) => v.Name ?? "",
      header: t("volume.column.name"),
      size: 200,
      minSize: 100,
      cell: ({ row }) => (
        <span className="inline-flex min-w-0 items-center gap-1">
          {hasDetails(row.original) ? (
            <ChevronRight aria-hidden className="size-3.5 shrink-0 text-muted-foreground transition-transform [[aria-expanded=true]_&]:rotate-90" />
          ) : (
            <span className="w-3.5 shrink-0" />
          )}
          <span className="truncate font-mono text-xs" title={row.original.Name}>
            {row.original.Name}
          </span>
        </span>
      ),
    },
    {
      id: "Driver",
      accessorFn: (v) => v.Driver || "local",
      header: t("volume.column.driver"),
      size: 100,
      minSize: 80,
    },
    {
      id: "Mountpoint",
      accessorFn: (v) => v.Mountpoint ?? "",
      header: t("volume.column.mountpoint"),
      size: 250,
      minSize: 150,
      enableSorting: false,
      cell: ({ row }) => (
        <span className="block truncate font-mono text-xs text-muted-foreground" title={row.original.Mountpoint}>
          {row.original.Mountpoint}
        </span>
      ),
    },
    {
      id: "Scope",
      accessorFn: (v) => v.Scope || "local",
      header: t("volume.column.scope"),
      size: 100,
      minSize: 80,
      cell: ({ row }) => <Badge variant="outline">{row.original.Scope || "local"}</Badge>,
    },
    {
      id: "Created",
      accessorFn: (v) => v.CreatedAt ?? "",
      header: t("volume.column.created"),
      size: 120,
      minSize: 100,
      cell: ({ row }) => createdCell(row.original.CreatedAt),
    },
    {
      id: "Size",
      accessorFn: (v) => usageOf(v)?.Size ?? 0,
      header: t("volume.column.size"),
      size: 100,
      minSize: 80,
      cell: ({ row }) => <span className="font-mono text-xs">{sizeText(usageOf(row.original))}</span>,
    },
    {
      id: "RefCount",
      accessorFn: (v) => refCount(usageOf(v)),
      header: t("volume.column.refCount"),
      size: 100,
      minSize: 80,
      cell: ({ row }) => {
        const count = refCount(usageOf(row.original));
        return <Badge variant={count > 0 ? "default" : "outline"}>{count}</Badge>;
      },
    },
    {
      id: ACTIONS_COLUMN_ID,
      header: () => <EllipsisVertical aria-hidden className="mx-auto size-4 opacity-50" />,
      size: 45,
      minSize: 45,
      maxSize: 45,
      enableResizing: false,
      enableSorting: false,
      cell: ({ row }) => <VolumeRowMenu volume={row.original} usage={usageOf(row.original)} />,
    },
  ];
}
