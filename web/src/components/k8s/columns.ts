// Column definitions of the list pages, made short: a sortable text column, and one that draws its own cell.
import type { ColumnDef } from "@tanstack/react-table";
import type { ReactNode } from "react";

export function textColumn<R>(id: string, header: string, value: (row: R) => string | number, size = 140): ColumnDef<R, any> {
  return { id, accessorFn: value, header, size, minSize: 60 };
}

export function cellColumn<R>(id: string, header: string, value: (row: R) => string | number, cell: (row: R) => ReactNode, size = 140): ColumnDef<R, any> {
  return { id, accessorFn: value, header, size, minSize: 60, cell: ({ row }) => cell(row.original) };
}
