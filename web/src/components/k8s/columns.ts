// Column definitions of the list pages, made short: a sortable text column, one that draws its own cell, and the
// mark of a cell that draws from its record alone (the table then hands its elements on as rows scroll).
import type { ColumnDef } from "@tanstack/react-table";
import type { ReactNode } from "react";

export function textColumn<R>(id: string, header: string, value: (row: R) => string | number, size = 140): ColumnDef<R, any> {
  return { id, accessorFn: value, header, size, minSize: 60 };
}

export function cellColumn<R>(id: string, header: string, value: (row: R) => string | number, cell: (row: R) => ReactNode, size = 140): ColumnDef<R, any> {
  return { id, accessorFn: value, header, size, minSize: 60, cell: ({ row }) => cell(row.original) };
}

/** The column with its cell marked as drawn from the record alone: no menu, field, tooltip or effect in it. */
export function stateless<R>(column: ColumnDef<R, any>): ColumnDef<R, any> {
  return { ...column, meta: { ...column.meta, stateless: true } };
}
