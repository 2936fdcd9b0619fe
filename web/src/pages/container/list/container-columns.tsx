// The columns of the container tables (the flat list and each card's compact table).
import type { ColumnDef } from "@tanstack/react-table";
import type { TFunction } from "i18next";
import { ChevronRight, EllipsisVertical } from "lucide-react";
import type { ContainerSummary } from "../../../commands/container";
import { ACTIONS_COLUMN_ID } from "../../../components/data-table";
import { containerStateVariant } from "../../../components/status-badge";
import { Badge } from "../../../components/ui/badge";
import { formatRelativeTime, formatTimestamp } from "../../../lib/format";
import { UpgradeBadge } from "../upgrade";
import { ContainerRowMenu } from "./container-row-menu";
import { hasDetails, shortId } from "./container-rules";
import { PortBadges } from "./port-badges";

export function containerColumns(t: TFunction): ColumnDef<ContainerSummary, any>[] {
  return [
    {
      id: "Id",
      accessorFn: (c) => c.Id,
      header: t("containerList.columns.id"),
      size: 150,
      minSize: 100,
      enableSorting: false,
      cell: ({ row }) => (
        <span className="inline-flex items-center gap-1">
          {hasDetails(row.original) ? (
            <ChevronRight aria-hidden className="size-3.5 shrink-0 text-muted-foreground transition-transform [[aria-expanded=true]_&]:rotate-90" />
          ) : (
            <span className="w-3.5 shrink-0" />
          )}
          <span className="font-mono text-xs">{shortId(row.original.Id)}</span>
        </span>
      ),
    },
    {
      id: "Names",
      accessorFn: (c) => (c.Names ?? []).join(" "),
      header: t("containerList.columns.name"),
      size: 150,
      minSize: 100,
      enableSorting: false,
      cell: ({ row }) => (
        <span className="inline-flex gap-1">
          {(row.original.Names ?? []).map((n) => (
            <Badge key={n} variant="secondary" className="font-medium">
              {n}
            </Badge>
          ))}
        </span>
      ),
    },
    {
      id: "Image",
      accessorFn: (c) => c.Image ?? "",
      header: t("containerList.columns.image"),
      size: 200,
      minSize: 150,
      sortDescFirst: false,
      cell: ({ row }) => (
        <span className="inline-flex min-w-0 max-w-full items-center gap-1.5">
          <span className="truncate" title={row.original.Image}>
            {row.original.Image}
          </span>
          <UpgradeBadge container={row.original} />
        </span>
      ),
    },
    {
      id: "Ports",
      accessorFn: (c) => c.Ports,
      header: t("containerList.columns.ports"),
      size: 160,
      minSize: 100,
      enableSorting: false,
      cell: ({ row }) => <PortBadges ports={row.original.Ports} />,
    },
    {
      id: "Status",
      accessorFn: (c) => c.Status ?? "",
      header: t("containerList.columns.status"),
      size: 120,
      minSize: 100,
      sortDescFirst: false,
      cell: ({ row }) => (
        <Badge variant={containerStateVariant(row.original.State ?? "")} className="max-w-full" title={row.original.Status}>
          <span className="truncate">{row.original.Status}</span>
        </Badge>
      ),
    },
    {
      id: "Created",
      accessorFn: (c) => c.Created ?? 0,
      header: t("containerList.columns.created"),
      size: 120,
      minSize: 100,
      sortDescFirst: true,
      cell: ({ row }) => {
        const created = row.original.Created ?? 0;
        return (
          <span className="text-muted-foreground" title={formatTimestamp(created * 1000)}>
            {formatRelativeTime(created)}
          </span>
        );
      },
    },
    {
      id: ACTIONS_COLUMN_ID,
      header: () => (
        <span className="flex justify-center" title={t("containerList.columns.actions")}>
          <EllipsisVertical aria-hidden className="size-4 opacity-50" />
          <span className="sr-only">{t("containerList.columns.actions")}</span>
        </span>
      ),
      size: 45,
      minSize: 45,
      maxSize: 45,
      enableResizing: false,
      enableSorting: false,
      cell: ({ row }) => <ContainerRowMenu container={row.original} />,
    },
  ];
}
