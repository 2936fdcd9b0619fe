// The columns of the network table.
import type { ColumnDef } from "@tanstack/react-table";
import type { TFunction } from "i18next";
import { ChevronRight, EllipsisVertical } from "lucide-react";
import type { NetworkSummary } from "../../commands/network";
import { ACTIONS_COLUMN_ID } from "../../components/data-table";
import { Badge } from "../../components/ui/badge";
import { NetworkRowMenu } from "./network-row-menu";
import { canExpand, containerCount, shortId } from "./network-rules";

export function networkColumns(t: TFunction): ColumnDef<NetworkSummary, any>[] {
  return [
    {
      id: "Id",
      accessorFn: (n) => n.Id ?? "",
      header: t("network.column.id"),
      size: 120,
      minSize: 100,
      enableSorting: false,
      cell: ({ row }) => (
        <span className="inline-flex items-center gap-1">
          {canExpand(row.original) ? (
            <ChevronRight aria-hidden className="size-3.5 shrink-0 text-muted-foreground transition-transform [[aria-expanded=true]_&]:rotate-90" />
          ) : (
            <span className="w-3.5 shrink-0" />
          )}
          <span className="font-mono text-xs">{shortId(row.original.Id)}</span>
        </span>
      ),
    },
    { id: "Name", accessorFn: (n) => n.Name ?? "", header: t("network.column.name"), size: 150, minSize: 100 },
    {
      id: "Driver",
      accessorFn: (n) => n.Driver ?? "",
      header: t("network.column.driver"),
      size: 100,
      minSize: 80,
      cell: ({ row }) => <span className="font-mono text-xs">{row.original.Driver || "-"}</span>,
    },
    {
      id: "Scope",
      accessorFn: (n) => n.Scope || "local",
      header: t("network.column.scope"),
      size: 100,
      minSize: 80,
      cell: ({ row }) => <Badge variant="outline">{row.original.Scope || "local"}</Badge>,
    },
    {
      id: "EnableIPv6",
      accessorFn: (n) => (n.EnableIPv6 ? 1 : 0),
      header: t("network.column.ipv6"),
      size: 100,
      minSize: 80,
      cell: ({ row }) =>
        row.original.EnableIPv6 ? <Badge>{t("network.column.enabled")}</Badge> : <Badge variant="outline">{t("network.column.disabled")}</Badge>,
    },
    {
      id: "Internal",
      accessorFn: (n) => (n.Internal ? 1 : 0),
      header: t("network.column.internal"),
      size: 100,
      minSize: 80,
      cell: ({ row }) =>
        row.original.Internal ? <Badge variant="destructive">{t("network.column.yes")}</Badge> : <Badge variant="outline">{t("network.column.no")}</Badge>,
    },
    {
      id: "Containers",
      accessorFn: containerCount,
      header: t("network.column.containers"),
      size: 120,
      minSize: 100,
    },
    {
      id: ACTIONS_COLUMN_ID,
      header: () => <EllipsisVertical aria-hidden className="mx-auto size-4 opacity-50" />,
      size: 45,
      minSize: 45,
      maxSize: 45,
      enableResizing: false,
      enableSorting: false,
      cell: ({ row }) => <NetworkRowMenu network={row.original} />,
    },
  ];
}
