// The age column of the live lists: each drawn age cell redraws itself every minute from its
// record's creation time, so a minute costs the rows in view, not a copy of every record.
import type { ColumnDef } from "@tanstack/react-table";
import { useMinuteClock } from "../../lib/use-minute-clock";
import { liveAge } from "../../stores/app/k8s/record-age";

export function LiveAge({ record }: { record: { age: string } }) {
  return <>{liveAge(record, useMinuteClock())}</>;
}

/** The columns with the one whose id is "age" drawn by `LiveAge` (its value, for sorting, stays the record's). */
export function withLiveAge<R extends { age: string }>(columns: ColumnDef<R, any>[]): ColumnDef<R, any>[] {
  return columns.map((column) =>
    column.id === "age" ? { ...column, cell: ({ row }) => <LiveAge record={row.original} />, meta: { ...column.meta, stateless: true } } : column,
  );
}
