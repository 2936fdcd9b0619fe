// The table of the list pages: persisted column widths, sorting, a pinned actions
// column, batch selection and expandable rows. The body is virtualised: only the
// rows in view and 20 beyond each edge are drawn, so thousands of rows stay cheap.
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
import {
  flexRender,
  getCoreRowModel,
  getSortedRowModel,
  useReactTable,
  type ColumnDef,
  type ColumnSizingState,
  type Row,
  type RowSelectionState,
  type SortingState,
} from "@tanstack/react-table";
import { ArrowDown, ArrowUp, ArrowUpDown } from "lucide-react";
import type { LucideIcon } from "lucide-react";
import { cn } from "../lib/utils";
import { useSettingsStore } from "../stores/settings-store";
import { Checkbox } from "./ui/inputs";
import { OVERSCAN_ROWS } from "./virtual-list";

export const ACTIONS_COLUMN_ID = "actions";
const SELECT_COLUMN_ID = "select";
// A collapsed row and the header row are 40px high; expanded rows are measured.
const ROW_HEIGHT = 40;

export interface DataTableProps<T> {
  tableId: string;
  data: T[];
  columns: ColumnDef<T, any>[];
  getRowId(row: T, index: number): string;
  emptyIcon: LucideIcon;
  emptyText: string;
  batchMode?: boolean;
  selection?: RowSelectionState;
  onSelectionChange?(selection: RowSelectionState): void;
  canExpand?(row: T): boolean;
  renderExpanded?(row: T): ReactNode;
  initialSorting?: SortingState;
  /** The hosts table never returns to unsorted. */
  keepSorted?: boolean;
  /** Classes of the scrolling frame (a table inside a card gives it a height limit). */
  className?: string;
}

export function DataTable<T>({
  tableId,
  data,
  columns,
  getRowId,
  emptyIcon: EmptyIcon,
  emptyText,
  batchMode = false,
  selection = {},
  onSelectionChange,
  canExpand,
  renderExpanded,
  initialSorting = [],
  keepSorted = false,
  className,
}: DataTableProps<T>) {
  const stored = useSettingsStore((s) => s.tableColumnSizing[tableId]);
  const setSizing = useSettingsStore.use.setTableColumnSizing();
  const [sorting, setSorting] = useState<SortingState>(initialSorting);
  const [expanded, setExpanded] = useState<Record<string, boolean>>({});

  // Leaving batch mode clears the selection.
  useEffect(() => {
    if (!batchMode && Object.keys(selection).length) onSelectionChange?.({});
  }, [batchMode]); // eslint-disable-line react-hooks/exhaustive-deps

  const allColumns = useMemo<ColumnDef<T, any>[]>(
    () => [
      {
        id: SELECT_COLUMN_ID,
        size: 36,
        minSize: 0,
        enableResizing: false,
        enableSorting: false,
        header: ({ table }) => (
          <Checkbox
            aria-label="Select all"
            checked={table.getIsAllRowsSelected() ? true : table.getIsSomeRowsSelected() ? "indeterminate" : false}
            onCheckedChange={(v) => table.toggleAllRowsSelected(!!v)}
          />
        ),
        cell: ({ row }) => <Checkbox aria-label="Select row" checked={row.getIsSelected()} onCheckedChange={(v) => row.toggleSelected(!!v)} />,
      },
      ...columns,
    ],
    [columns],
  );

  const table = useReactTable({
    data,
    columns: allColumns,
    getRowId: (row, index) => getRowId(row, index),
    getCoreRowModel: getCoreRowModel(),
    getSortedRowModel: getSortedRowModel(),
    enableSortingRemoval: !keepSorted,
    columnResizeMode: "onChange",
    state: { sorting, columnSizing: stored ?? {}, rowSelection: selection, columnVisibility: {} },
    onSortingChange: setSorting,
    onColumnSizingChange: (updater) => {
      const next = typeof updater === "function" ? updater(stored ?? {}) : updater;
      setSizing(tableId, next as ColumnSizingState);
    },
    onRowSelectionChange: (updater) => onSelectionChange?.(typeof updater === "function" ? updater(selection) : updater),
    enableRowSelection: batchMode,
  });

  const totalWidth = table.getVisibleLeafColumns().reduce((sum, c) => sum + (c.id === SELECT_COLUMN_ID && !batchMode ? 0 : c.getSize()), 0);
  const rows = table.getRowModel().rows;

  const widthOf = (id: string, size: number) => (id === SELECT_COLUMN_ID ? (batchMode ? 36 : 0) : size);
  const pinned = (id: string) =>
    id === ACTIONS_COLUMN_ID ? "sticky right-0 z-[1] border-l bg-background/85 backdrop-blur-sm" : "";

  const scrollRef = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: OVERSCAN_ROWS,
    paddingStart: ROW_HEIGHT,
    getItemKey: (index) => rows[index]?.id ?? index,
    // Before the first layout (and where there is none, as in tests) assume a window's worth.
    initialRect: { width: 800, height: 600 },
  });
  const windowRows = virtualizer.getVirtualItems();
  const spaceBefore = windowRows.length ? windowRows[0].start - ROW_HEIGHT : 0;
  const spaceAfter = windowRows.length ? virtualizer.getTotalSize() - windowRows[windowRows.length - 1].end : 0;
  const spacer = (height: number) =>
    height > 0 && (
      <tbody aria-hidden>
        <tr style={{ height }}>
          <td colSpan={allColumns.length} className="p-0" />
        </tr>
      </tbody>
    );

  return (
    <div ref={scrollRef} className={cn("relative min-h-0 flex-1 overflow-auto rounded-lg border", className)}>
      <table className="w-full table-fixed caption-bottom text-sm" style={{ minWidth: totalWidth }}>
        <colgroup>
          {table.getVisibleLeafColumns().map((c) => (
            <col key={c.id} style={{ width: widthOf(c.id, c.getSize()) }} className="transition-[width] duration-200" />
          ))}
        </colgroup>
        <thead className="sticky top-0 z-[2] bg-background">
          {table.getHeaderGroups().map((group) => (
            <tr key={group.id} className="border-b">
              {group.headers.map((header) => {
                const column = header.column;
                const sorted = column.getIsSorted();
                const sortable = column.getCanSort();
                return (
                  <th
                    key={header.id}
                    className={cn("relative h-10 overflow-hidden px-2 text-left align-middle text-xs font-medium text-muted-foreground", pinned(column.id))}
                  >
                    {header.isPlaceholder ? null : sortable ? (
                      <button
                        type="button"
                        className="inline-flex max-w-full items-center gap-1 hover:text-foreground"
                        onClick={column.getToggleSortingHandler()}
                      >
                        <span className="truncate">{flexRender(column.columnDef.header, header.getContext())}</span>
                        {sorted === "asc" ? <ArrowUp className="size-3.5" /> : sorted === "desc" ? <ArrowDown className="size-3.5" /> : <ArrowUpDown className="size-3.5 opacity-30" />}
                      </button>
                    ) : (
                      <span className={cn("block truncate", column.id === SELECT_COLUMN_ID && !batchMode && "invisible")}>
                        {flexRender(column.columnDef.header, header.getContext())}
                      </span>
                    )}
                    {column.getCanResize() && (
                      <div
                        role="separator"
                        aria-label="Resize column"
                        onMouseDown={header.getResizeHandler()}
                        onDoubleClick={() => column.resetSize()}
                        className="group absolute -right-2 top-0 z-[3] flex h-full w-4 cursor-col-resize select-none justify-center"
                      >
                        <div className="h-full w-px bg-border group-hover:bg-primary/50" />
                      </div>
                    )}
                  </th>
                );
              })}
            </tr>
          ))}
        </thead>
        {rows.length === 0 ? (
          <tbody>
            <tr>
              <td colSpan={allColumns.length} className="h-48 text-center">
                <div className="flex flex-col items-center justify-center gap-2 text-muted-foreground">
                  <EmptyIcon className="size-10 opacity-40" />
                  <span className="text-sm">{emptyText}</span>
                </div>
              </td>
            </tr>
          </tbody>
        ) : (
          <>
            {spacer(spaceBefore)}
            {windowRows.map((item) => {
              const row: Row<T> = rows[item.index];
              const expandable = !!renderExpanded && (canExpand?.(row.original) ?? true);
              const open = expandable && !!expanded[row.id];
              // One body per row: an expanded row stays pinned under the header while its details scroll.
              return (
                <tbody key={row.id} data-index={item.index} ref={virtualizer.measureElement}>
                  <tr
                    data-state={row.getIsSelected() ? "selected" : undefined}
                    aria-expanded={expandable ? open : undefined}
                    className={cn(
                      "border-b transition-colors hover:bg-muted/50 data-[state=selected]:bg-muted",
                      expandable && "cursor-pointer",
                      open && "sticky top-10 z-[1] bg-background",
                    )}
                    onClick={() => expandable && setExpanded((e) => ({ ...e, [row.id]: !e[row.id] }))}
                  >
                    {row.getVisibleCells().map((cell) => (
                      <td
                        key={cell.id}
                        className={cn("h-10 overflow-hidden text-ellipsis whitespace-nowrap px-2 align-middle", pinned(cell.column.id))}
                        onClick={cell.column.id === SELECT_COLUMN_ID || cell.column.id === ACTIONS_COLUMN_ID ? (e) => e.stopPropagation() : undefined}
                      >
                        {cell.column.id === SELECT_COLUMN_ID && !batchMode ? null : flexRender(cell.column.columnDef.cell, cell.getContext())}
                      </td>
                    ))}
                  </tr>
                  {expandable && (
                    <tr className={cn(open && "border-b")}>
                      <td colSpan={allColumns.length} className="p-0">
                        <div className={cn("grid transition-[grid-template-rows,opacity] duration-300", open ? "grid-rows-[1fr] opacity-100" : "grid-rows-[0fr] opacity-0")}>
                          <div className="min-h-0 overflow-hidden">{open && <div className="px-4 py-3">{renderExpanded(row.original)}</div>}</div>
                        </div>
                      </td>
                    </tr>
                  )}
                </tbody>
              );
            })}
            {spacer(spaceAfter)}
          </>
        )}
      </table>
    </div>
  );
}
