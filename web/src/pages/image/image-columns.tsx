// The columns of the image table.
import type { ColumnDef } from "@tanstack/react-table";
import type { TFunction } from "i18next";
import { ChevronRight, EllipsisVertical } from "lucide-react";
import type { ImageSummary } from "../../commands/image";
import { ACTIONS_COLUMN_ID } from "../../components/data-table";
import { Badge } from "../../components/ui/badge";
import { formatBytes, formatRelativeTime, formatTimestamp } from "../../lib/format";
import { ImageRowMenu } from "./image-row-menu";
import { hasLabels, shortId } from "./image-rules";

export function imageColumns(t: TFunction): ColumnDef<ImageSummary, any>[] {
  return [
    {
      id: "Id",
      accessorFn: (i) => i.Id,
      header: t("images.columns.id"),
      size: 150,
      minSize: 100,
      enableSorting: false,
      cell: ({ row }) => (
        <span className="inline-flex items-center gap-1">
          {hasLabels(row.original) ? (
            <ChevronRight aria-hidden className="size-3.5 shrink-0 text-muted-foreground transition-transform [[aria-expanded=true]_&]:rotate-90" />
          ) : (
            <span className="w-3.5 shrink-0" />
          )}
          <span className="font-mono text-xs">{shortId(row.original.Id)}</span>
        </span>
      ),
    },
    {
      id: "RepoTags",
      accessorFn: (i) => (i.RepoTags ?? []).join(" "),
      header: t("images.columns.tags"),
      size: 200,
      minSize: 150,
      enableSorting: false,
      cell: ({ row }) => (
        <span className="inline-flex min-w-0 max-w-full flex-wrap gap-1">
          {(row.original.RepoTags ?? []).map((tag) => (
            <Badge key={tag} variant="secondary" className="max-w-full" title={tag}>
              <span className="truncate">{tag}</span>
            </Badge>
          ))}
        </span>
      ),
    },
    {
      id: "Size",
      accessorFn: (i) => i.Size ?? 0,
      header: t("images.columns.size"),
      size: 120,
      minSize: 100,
      sortDescFirst: true,
      cell: ({ row }) => <span className="font-mono text-xs">{formatBytes(row.original.Size ?? 0)}</span>,
    },
    {
      id: "Created",
      accessorFn: (i) => (typeof i.Created === "number" ? i.Created : 0),
      header: t("images.columns.created"),
      size: 120,
      minSize: 100,
      sortDescFirst: true,
      cell: ({ row }) => {
        const created = typeof row.original.Created === "number" ? row.original.Created : 0;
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
        <span className="flex justify-center" title={t("images.columns.actions")}>
          <EllipsisVertical aria-hidden className="size-4 opacity-50" />
          <span className="sr-only">{t("images.columns.actions")}</span>
        </span>
      ),
      size: 45,
      minSize: 45,
      maxSize: 45,
      enableResizing: false,
      enableSorting: false,
      cell: ({ row }) => <ImageRowMenu image={row.original} />,
    },
  ];
}
