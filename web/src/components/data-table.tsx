// The table of the list pages: column widths its owner keeps (or the table itself, for one
// visit), sorting, a pinned actions column, batch selection and expandable rows. The body is virtualised: only the
// rows in view and 20 beyond each edge are drawn, each row placed by its offset, so
// scrolling neither lays out the other rows nor redraws the rows already shown.
//
// The column model (widths, sorting state, headers) is the table library's; the rows and cells are not.
// Its row model makes an object with some forty functions for every row on every change of the data, which
// at tens of thousands of rows took seconds and hundreds of megabytes per list change, and its row and cell
// objects cost more than the rest of a drawn row when a scroll brings a whole window of new rows each frame.
// Here the order is an array of indices into the data, and a drawn row's cells get a small context of
// their own (see `drawnRow`).
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type Dispatch, type ReactNode, type RefObject, type SetStateAction } from "react";
import {
  flexRender,
  getCoreRowModel,
  useReactTable,
  type CellContext,
  type Column,
  type ColumnDef,
  type ColumnSizingState,
  type Row,
  type RowData,
  type RowSelectionState,
  type SortingState,
  type Table,
  type Updater,
} from "@tanstack/react-table";
import { ArrowDown, ArrowUp, ArrowUpDown } from "lucide-react";
import { useInRouterContext, useNavigate } from "react-router";
import type { LucideIcon } from "lucide-react";
import { lowerBound } from "../lib/lower-bound";
import { cn } from "../lib/utils";
import { followTableLink } from "./table-link";
import { Checkbox } from "./ui/inputs";
import { useRowVirtualizer } from "./virtual-list";

declare module "@tanstack/react-table" {
  interface ColumnMeta<TData extends RowData, TValue> {
    /**
     * The column's cell draws from its record alone and holds nothing of its own (no menu, field,
     * tooltip or effect): the elements it drew for one record may be given the next record's values
     * as the table scrolls. Other cells are drawn afresh for each record. What it draws sits in the cell's one
     * line of text (inline: text, spans, links), cut with an ellipsis at the cell's edge.
     */
    stateless?: boolean;
  }
}

export const ACTIONS_COLUMN_ID = "actions";
const SELECT_COLUMN_ID = "select";
// A collapsed row and the header row are 40px high; expanded rows are measured.
const ROW_HEIGHT = 40;

export interface DataTableProps<T> {
  data: readonly T[];
  columns: ColumnDef<T, any>[];
  getRowId(row: T, index: number): string;
  emptyIcon: LucideIcon;
  emptyText: string;
  batchMode?: boolean;
  selection?: RowSelectionState;
  onSelectionChange?(selection: RowSelectionState): void;
  canExpand?(row: T): boolean;
  /** In batch mode, rows it refuses show a disabled check box (the networks the engine keeps). */
  canSelect?(row: T): boolean;
  renderExpanded?(row: T): ReactNode;
  /** A click on a row that does not expand (the actions column aside): a list that opens each row's page. */
  onRowClick?(row: T): void;
  initialSorting?: SortingState;
  /** The hosts table never returns to unsorted. */
  keepSorted?: boolean;
  /** Classes of the scrolling frame (a table inside a card gives it a height limit). */
  className?: string;
  /** Widths the user dragged columns to, by column id; with the change handler the owner keeps them. */
  columnSizing?: ColumnSizingState;
  onColumnSizingChange?(sizing: ColumnSizingState): void;
}

export function DataTable<T>({
  data,
  columns,
  getRowId,
  emptyIcon: EmptyIcon,
  emptyText,
  batchMode = false,
  selection = {},
  onSelectionChange,
  canExpand,
  canSelect,
  renderExpanded,
  onRowClick,
  initialSorting = [],
  keepSorted = false,
  className,
  columnSizing,
  onColumnSizingChange,
}: DataTableProps<T>) {
  // Without an owner the widths last while the table is shown.
  const [ownSizing, setOwnSizing] = useState<ColumnSizingState>({});
  const sizing = onColumnSizingChange ? (columnSizing ?? {}) : ownSizing;
  const setSizing = onColumnSizingChange ?? setOwnSizing;
  const [sorting, setSorting] = useState<SortingState>(initialSorting);
  const [expanded, setExpanded] = useState<Record<string, boolean>>({});

  // Leaving batch mode clears the selection.
  useEffect(() => {
    if (!batchMode && Object.keys(selection).length) onSelectionChange?.({});
  }, [batchMode]); // eslint-disable-line react-hooks/exhaustive-deps

  // Row check boxes are drawn once and kept: they reach the current selection through here.
  const selectRef = useRef({ selection, onSelectionChange });
  selectRef.current = { selection, onSelectionChange };
  const allColumns = useMemo(() => withSelectColumn(columns, selectRef), [columns]);

  // The library sees the first row only: what it decides from the data (a column of text sorts
  // ascending first, numbers descending) needs no more.
  const first = data[0];
  const probe = useMemo(() => (first === undefined ? [] : [first]), [first]);
  const live = useRef<LiveOptions<T>>(undefined!);
  live.current = { getRowId, sizing, setSizing, setSorting, selection, onSelectionChange, batchMode, canSelect };
  const handlers = useMemo(() => tableHandlers(live), []);
  const table = useReactTable({
    data: probe,
    columns: allColumns,
    ...handlers,
    getCoreRowModel: coreRowModel,
    manualSorting: true,
    enableSortingRemoval: !keepSorted,
    columnResizeMode: "onChange",
    state: { sorting, columnSizing: sizing, rowSelection: selection, columnVisibility: {} },
  });

  const columnsShown = table.getVisibleLeafColumns();
  const widthOf = (id: string, size: number) => (id === SELECT_COLUMN_ID ? (batchMode ? 36 : 0) : size);
  const totalWidth = columnsShown.reduce((sum, c) => sum + widthOf(c.id, c.getSize()), 0);
  // One text naming every width: the header redraws when it changes, not when the page scrolls.
  const widths = columnsShown.map((c) => `${c.id}:${widthOf(c.id, c.getSize())}`).join(",");
  // The rows and the header are grids of the same columns, named once on the table: a cell carries no
  // width of its own, and a dragged width restyles the rows without drawing them again.
  const tracks = columnsShown.map((c) => gridTrack(c.id, widthOf(c.id, c.getSize()))).join(" ");
  const sliding = useChangedWithin(batchMode, 250);
  const defaultCell = table._getDefaultColumnDef().cell;
  const columnIds = columnsShown.map((c) => c.id).join(",");
  const drawn = useMemo(
    () =>
      columnsShown.map((column) => {
        const text = column.columnDef.cell === defaultCell;
        const hidden = column.id === SELECT_COLUMN_ID && !batchMode;
        const own = column.id === SELECT_COLUMN_ID || column.id === ACTIONS_COLUMN_ID;
        const stateless = !!column.columnDef.meta?.stateless;
        const inline = !text && stateless && !hidden;
        return { column, text: text && !hidden, inline, hidden, perRecord: !text && !stateless, own, className: cellClass(column.id, (text || inline) && !hidden, hidden) };
      }),
    [columnIds, allColumns, batchMode], // eslint-disable-line react-hooks/exhaustive-deps
  );

  // The table object stays; new columns (new accessors) sort again.
  const order = useSortedOrder(table, data, sorting, allColumns);
  const count = data.length;
  const at = (index: number) => (order ? order[index] : index);

  // The ids of the rows a "select all" takes, worked out only in batch mode.
  const selectable = useMemo(
    () => (batchMode ? data.flatMap((row, i) => (!canSelect || canSelect(row) ? [getRowId(row, i)] : [])) : []),
    [batchMode, data, canSelect, getRowId],
  );
  const chosen = batchMode ? selectable.filter((id) => selection[id]).length : 0;
  const selectAll = selectAllBox(selectable, chosen, onSelectionChange);

  const scrollRef = useRef<HTMLDivElement>(null);
  // The cells' links (see `tableLink`) are followed here, through the router's navigate.
  const inRouter = useInRouterContext();
  const navigateRef = useRef<((to: string) => void) | null>(null);
  // The header row comes first; rows are placed below it.
  // The virtualiser keys its measured heights: rows that open are measured and keyed by their id, so a
  // height follows its row when the list changes. Rows that never open are all 40px high: keyed by
  // position, a change of the list costs the virtualiser no pass over every row.
  const virtualizer = useRowVirtualizer(
    scrollRef,
    count,
    ROW_HEIGHT,
    renderExpanded ? (index) => (index < count ? getRowId(data[at(index)], at(index)) : index) : byPosition,
    renderExpanded ? (order ?? data) : null,
    { paddingStart: ROW_HEIGHT },
  );

  // The rows drawn, each with the slot it is drawn in, in the slots' order.
  const rows = virtualizer.getVirtualItems().map((item) => {
    const dataIndex = at(item.index);
    return { item, dataIndex, record: data[dataIndex], id: getRowId(data[dataIndex], dataIndex) };
  });
  const slots = useRowSlots(rows.map((row) => row.id));
  const bySlot = rows.map((row, i) => ({ ...row, slot: slots[i] })).sort((a, b) => a.slot - b.slot);

  return (
    <div ref={scrollRef} className={cn("relative min-h-0 flex-1 overflow-auto rounded-lg border", className)} onClick={(e) => followTableLink(e, navigateRef.current)}>
      {inRouter && <RouterNavigate into={navigateRef} />}
      <table aria-rowcount={count + 1} className="relative grid w-full content-start text-sm" style={{ minWidth: totalWidth, height: count ? virtualizer.getTotalSize() : undefined, [COLUMNS_VAR]: tracks, [SLIDE_VAR]: sliding ? SLIDE : undefined } as CSSProperties}>
        <Header table={table} batchMode={batchMode} widths={widths} sorting={sorting} columns={allColumns} selectAll={selectAll} chosen={chosen} selectable={selectable.length} />
        {count === 0 ? (
          <tbody className="grid">
            <tr className="flex">
              <td className="flex h-48 w-full flex-col items-center justify-center gap-2 text-muted-foreground">
                <EmptyIcon className="size-10 opacity-40" />
                <span className="text-sm">{emptyText}</span>
              </td>
            </tr>
          </tbody>
        ) : (
          bySlot.map(({ item, dataIndex, record, id, slot }) => {
            const expandable = !!renderExpanded && (canExpand?.(record) ?? true);
            // Collapsed rows are all 40px high: only a row that has been opened has details drawn
            // under it and is measured (its height changes as it opens and closes).
            const opened = expandable && id in expanded;
            return (
              <DataRow
                key={`slot:${slot}`}
                id={id}
                record={record}
                dataIndex={dataIndex}
                table={table}
                index={item.index}
                start={item.start}
                resize={virtualizer.resizeItem}
                selected={!!selection[id]}
                selectable={batchMode && (!canSelect || canSelect(record))}
                expandable={expandable}
                opened={opened}
                open={opened && !!expanded[id]}
                batchMode={batchMode}
                drawn={drawn}
                setExpanded={setExpanded}
                renderExpanded={renderExpanded}
                onRowClick={onRowClick}
              />
            );
          })
        )}
      </table>
    </div>
  );
}

const coreRowModel = getCoreRowModel();

/** Keeps the router's navigate in `into`, for the table's link handler (a table outside a router has none). */
function RouterNavigate({ into }: { into: RefObject<((to: string) => void) | null> }) {
  const navigate = useNavigate();
  useLayoutEffect(() => {
    into.current = (to) => void navigate(to);
    return () => {
      into.current = null;
    };
  }, [into, navigate]);
  return null;
}

/**
 * The slot each drawn row is drawn in (`ids` are the drawn rows' ids). A record that stays in view keeps its slot,
 * so its elements, and whatever its cells hold (a count, an open menu, the focus), stay with it however the list
 * moves around it. The slots of records that left the view go to the records that came into it: a scroll hands
 * the rows it brings in the elements of the rows it takes out, which are given new text, instead of removing those
 * and making new ones, so the engine styles no new element and React makes no new component for a row. What a
 * page draws in a cell and a row's details are still made afresh for each record (see `DataRowImpl`), so no state
 * passes from one record to another.
 *
 * Worked out from what the last committed render drew, so a render React throws away leaves nothing behind.
 */
function useRowSlots(ids: readonly string[]): number[] {
  const committed = useRef(new Map<string, number>());
  const slots = assignSlots(committed.current, ids);
  useLayoutEffect(() => {
    committed.current = new Map(ids.map((id, i) => [id, slots[i]]));
  });
  return slots;
}

function assignSlots(last: ReadonlyMap<string, number>, ids: readonly string[]): number[] {
  const slots = new Array<number>(ids.length).fill(-1);
  const used = new Set<number>();
  ids.forEach((id, i) => {
    const slot = last.get(id);
    // A record drawn twice (two rows of one id) keeps its slot once.
    if (slot !== undefined && !used.has(slot)) {
      slots[i] = slot;
      used.add(slot);
    }
  });
  // The slots given up first, lowest first (their elements are there to be reused), then new ones.
  const held = new Set(last.values());
  const freed = [...held].filter((slot) => !used.has(slot)).sort((a, b) => a - b);
  let next = 0;
  let f = 0;
  for (let i = 0; i < ids.length; i++) {
    if (slots[i] >= 0) continue;
    if (f < freed.length) slots[i] = freed[f++];
    else {
      while (used.has(next) || held.has(next)) next++;
      slots[i] = next++;
    }
    used.add(slots[i]);
  }
  return slots;
}
const byPosition = (index: number) => index;

interface LiveOptions<T> {
  getRowId(row: T, index: number): string;
  sizing: ColumnSizingState;
  setSizing(sizing: ColumnSizingState): void;
  setSorting: Dispatch<SetStateAction<SortingState>>;
  selection: RowSelectionState;
  onSelectionChange?(selection: RowSelectionState): void;
  batchMode: boolean;
  canSelect?(row: T): boolean;
}

// The library keeps the options it was given when it made a row (each row's cells hold them). Made
// here, outside the table's render, its handlers reach the current props through `live` and hold
// nothing of the render that made them: a row kept across renders keeps no list of an older render.
function tableHandlers<T>(live: RefObject<LiveOptions<T>>) {
  return {
    getRowId: (row: T, index: number) => live.current.getRowId(row, index),
    onSortingChange: (updater: Updater<SortingState>) => live.current.setSorting(updater),
    onColumnSizingChange: (updater: Updater<ColumnSizingState>) => {
      const { sizing, setSizing } = live.current;
      setSizing(typeof updater === "function" ? updater(sizing) : updater);
    },
    onRowSelectionChange: (updater: Updater<RowSelectionState>) => {
      const { selection, onSelectionChange } = live.current;
      onSelectionChange?.(typeof updater === "function" ? updater(selection) : updater);
    },
    enableRowSelection: (row: Row<T>) => {
      const { batchMode, canSelect } = live.current;
      return batchMode && (!canSelect || canSelect(row.original));
    },
  };
}

// The select column before the page's own; as the handlers above, made outside the render.
function withSelectColumn<T>(columns: ColumnDef<T, any>[], selectRef: RefObject<{ selection: RowSelectionState; onSelectionChange?(s: RowSelectionState): void }>): ColumnDef<T, any>[] {
  return [
    {
      id: SELECT_COLUMN_ID,
      size: 36,
      minSize: 0,
      enableResizing: false,
      enableSorting: false,
      // Drawn by the header itself, which knows every row.
      header: () => null,
      cell: ({ row }) => (
        <Checkbox
          aria-label="Select row"
          checked={row.getIsSelected()}
          disabled={!row.getCanSelect()}
          onCheckedChange={(v) => {
            const { selection: now, onSelectionChange: change } = selectRef.current;
            const next = { ...now };
            if (v) next[row.id] = true;
            else delete next[row.id];
            change?.(next);
          }}
        />
      ),
    },
    ...columns,
  ];
}

// The header's check box (the header is kept while only rows change): it holds the ids it selects.
function selectAllBox(selectable: string[], chosen: number, onSelectionChange?: (selection: RowSelectionState) => void) {
  return (
    <Checkbox
      aria-label="Select all"
      checked={chosen && chosen === selectable.length ? true : chosen ? "indeterminate" : false}
      disabled={!selectable.length}
      onCheckedChange={(v) => onSelectionChange?.(v ? Object.fromEntries(selectable.map((id) => [id, true])) : {})}
    />
  );
}

const naturalText = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

// Numbers and dates by value, anything else as text in natural order ("pod-2" before "pod-10");
// a missing value comes before every other.
function compareValues(a: unknown, b: unknown): number {
  if (a === b) return 0;
  if (a === undefined || a === null) return -1;
  if (b === undefined || b === null) return 1;
  if (typeof a === "number" && typeof b === "number") return a - b;
  if (a instanceof Date && b instanceof Date) return a.getTime() - b.getTime();
  return naturalText.compare(String(a), String(b));
}

interface SortKey<T> {
  desc: boolean;
  read(row: T, index: number): unknown;
  /** Each row's value, read once, not once per comparison. */
  values: unknown[];
}

interface SortedOrder<T> {
  data: readonly T[];
  sorting: SortingState;
  columns: unknown;
  keys: SortKey<T>[];
  order: number[];
}

// Past this many rows changed at once, sorting them all again is cheaper than moving each.
const MOVES_AT_MOST = 256;

/**
 * The data's indices in the table's sort order (ties keep the data's order); null while unsorted.
 * A list fed live changes a few rows at a time: when the data keeps its length and only some rows
 * are new records, the last order is copied and only those rows are moved, so a batch of changes
 * to a sorted list of tens of thousands costs its own size, not a sort of the whole list.
 */
function useSortedOrder<T>(table: Table<T>, data: readonly T[], sorting: SortingState, columns: unknown): number[] | null {
  const last = useRef<SortedOrder<T> | null>(null);
  return useMemo(() => {
    const made = last.current;
    const next = made && made.sorting === sorting && made.columns === columns ? resorted(made, data) : null;
    last.current = next ?? sortedOrder(table, data, sorting, columns);
    return last.current?.order ?? null;
  }, [table, data, sorting, columns]);
}

function sortedOrder<T>(table: Table<T>, data: readonly T[], sorting: SortingState, columns: unknown): SortedOrder<T> | null {
  const keys = sorting.flatMap((entry): SortKey<T>[] => {
    const column = table.getColumn(entry.id);
    const read = column?.getCanSort() ? column.accessorFn : undefined;
    return read ? [{ desc: !!entry.desc, read, values: data.map((row, i) => read(row, i)) }] : [];
  });
  if (!keys.length || data.length < 2) return null;
  const order = Array.from(data, (_, i) => i);
  order.sort(comparing(keys));
  return { data, sorting, columns, keys, order };
}

function comparing<T>(keys: SortKey<T>[]) {
  return (a: number, b: number) => {
    for (const key of keys) {
      const c = compareValues(key.values[a], key.values[b]);
      if (c) return key.desc ? -c : c;
    }
    return a - b;
  };
}

// The last order with the rows of `data` that are new records moved to where they now sort; null
// when the length changed or too many rows did. The last order's arrays are copied, never changed:
// a drawn table may still read them.
function resorted<T>(made: SortedOrder<T>, data: readonly T[]): SortedOrder<T> | null {
  if (made.data === data) return made;
  if (made.data.length !== data.length) return null;
  const changed: number[] = [];
  for (let i = 0; i < data.length; i++) {
    if (made.data[i] !== data[i] && changed.push(i) > MOVES_AT_MOST) return null;
  }
  const keys = made.keys.map((key) => ({ ...key, values: key.values.slice() }));
  const order = made.order.slice();
  const compare = comparing(keys);
  for (const i of changed) {
    const values = keys.map((key) => key.read(data[i], i));
    if (keys.every((key, k) => compareValues(key.values[i], values[k]) === 0)) continue;
    // Out at its old values, in at its new ones: the rest stays sorted by what it holds.
    order.splice(order.indexOf(i), 1);
    keys.forEach((key, k) => (key.values[i] = values[k]));
    order.splice(lowerBound(order.length, (at) => compare(order[at], i) < 0), 0, i);
  }
  return { ...made, data, keys, order };
}

/**
 * The row a drawn row's cells are given: its id, record and index, its values (each read once) and its
 * selection, which is what the pages' cells read. The library's own row holds some forty functions and
 * its cells as many again, made for every row a scroll brings into view.
 */
function drawnRow<T>(table: Table<T>, id: string, original: T, index: number, selected: boolean, selectable: boolean): Row<T> {
  const values = new Map<string, unknown>();
  const getValue = (columnId: string) => {
    if (!values.has(columnId)) values.set(columnId, table.getColumn(columnId)?.accessorFn?.(original, index));
    return values.get(columnId);
  };
  const row = {
    id,
    index,
    original,
    depth: 0,
    subRows: [],
    getValue,
    renderValue: (columnId: string) => getValue(columnId) ?? table.options.renderFallbackValue,
    getIsSelected: () => selected,
    getCanSelect: () => selectable,
  };
  return row as unknown as Row<T>;
}

/** The context a column's cell renderer is called with, as the library would make it for this row. */
function cellContext<T>(table: Table<T>, row: Row<T>, column: Column<T, unknown>): CellContext<T, unknown> {
  const getValue = () => row.getValue(column.id);
  const renderValue = () => row.renderValue(column.id);
  const cell = { id: `${row.id}_${column.id}`, row, column, getValue, renderValue, getContext: () => context };
  const context = { table, column, row, cell, getValue, renderValue } as unknown as CellContext<T, unknown>;
  return context;
}

interface DrawnColumn<T> {
  column: Column<T, unknown>;
  /** Drawn with the library's default cell: the value as text. */
  text: boolean;
  /** Drawn by the page from the record alone (see `ColumnMeta.stateless`), in the cell's line as text is. */
  inline: boolean;
  /** The select column outside batch mode: drawn empty and closed. */
  hidden: boolean;
  /** What the page draws in the cell is made for each record (see `ColumnMeta.stateless`). */
  perRecord: boolean;
  /** The select and actions columns: a click in them is theirs, not the row's. */
  own: boolean;
  /** The cell's classes, worked out with its column rather than for every row a scroll draws. */
  className: string;
}

interface HeaderProps<T> {
  table: Table<T>;
  batchMode: boolean;
  /** Unused in the body: each of these redraws the header when it changes, scrolling does not. */
  widths: string;
  sorting: SortingState;
  columns: unknown;
  chosen: number;
  selectable: number;
  selectAll: ReactNode;
}

function HeaderImpl<T>({ table, batchMode, selectAll }: HeaderProps<T>) {
  return (
    <thead className="sticky top-0 z-[3] grid bg-background">
      {table.getHeaderGroups().map((group) => (
        <tr key={group.id} aria-rowindex={1} className={cn("h-10 w-full border-b", ROW_GRID)}>
          {group.headers.map((header) => {
            const column = header.column;
            const sorted = column.getIsSorted();
            const sortable = column.getCanSort();
            return (
              <th
                key={header.id}
                className={cn(
                  "relative flex h-full items-center overflow-hidden px-2 text-left text-xs font-medium text-muted-foreground",
                  column.id === SELECT_COLUMN_ID && !batchMode && "px-0",
                  pinned(column.id),
                )}
              >
                {header.isPlaceholder ? null : sortable ? (
                  <button type="button" className="inline-flex max-w-full items-center gap-1 hover:text-foreground" onClick={column.getToggleSortingHandler()}>
                    <span className="truncate">{flexRender(column.columnDef.header, header.getContext())}</span>
                    {sorted === "asc" ? <ArrowUp className="size-3.5" /> : sorted === "desc" ? <ArrowDown className="size-3.5" /> : <ArrowUpDown className="size-3.5 opacity-30" />}
                  </button>
                ) : (
                  <span className={cn("block min-w-0 truncate", column.id === SELECT_COLUMN_ID && !batchMode && "invisible")}>
                    {column.id === SELECT_COLUMN_ID ? selectAll : flexRender(column.columnDef.header, header.getContext())}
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
  );
}

// The header is drawn again when a width, the sorting, the columns or the selection changes, not on
// every scrolled frame.
const Header = memo(
  HeaderImpl,
  (a, b) =>
    a.table === b.table &&
    a.batchMode === b.batchMode &&
    a.widths === b.widths &&
    a.sorting === b.sorting &&
    a.columns === b.columns &&
    a.chosen === b.chosen &&
    a.selectable === b.selectable,
) as typeof HeaderImpl;

// Every column takes its width and grows with the others when the frame is wider than the columns
// (in proportion to its width); the select and actions columns keep their width. The select column
// slides open and shut as batch mode starts and ends.
const COLUMNS_VAR = "--table-columns";
const SLIDE_VAR = "--table-slide";
// The template's transition is set on the table only while batch mode comes or goes: a dragged width
// follows the pointer. The one row track is the row's height, so laying a row out does not size its cells'
// content to find it.
const ROW_GRID = "grid [grid-template-columns:var(--table-columns)] [grid-template-rows:100%] [transition:var(--table-slide,none)]";
const SLIDE = "grid-template-columns 200ms";

/** Whether `value` changed within the last `ms` milliseconds (true from the render that saw the change). */
function useChangedWithin(value: unknown, ms: number) {
  const [since, setSince] = useState<{ value: unknown; changed: boolean }>({ value, changed: false });
  if (since.value !== value) setSince({ value, changed: true });
  useEffect(() => {
    if (!since.changed) return;
    const timer = setTimeout(() => setSince((s) => ({ ...s, changed: false })), ms);
    return () => clearTimeout(timer);
  }, [since, ms]);
  return since.value !== value || since.changed;
}
function gridTrack(id: string, width: number) {
  return id === SELECT_COLUMN_ID || id === ACTIONS_COLUMN_ID ? `${width}px` : `minmax(${width}px, ${width}fr)`;
}

// Translucent without a blur: a backdrop filter on every row costs a full repaint per scrolled frame.
const pinned = (id: string) => (id === ACTIONS_COLUMN_ID ? "sticky right-0 z-[1] border-l bg-background/85" : "");

const cellClass = (id: string, text: boolean, hidden: boolean) =>
  text
    ? cn("block h-full truncate px-2 leading-[39px]", pinned(id))
    : cn("flex h-full items-center overflow-hidden whitespace-nowrap px-2", hidden && "px-0", pinned(id));

// The row's classes, by whether a click on it does something and whether it is open.
const ROW_CLASSES = [false, true].map((clickable) =>
  [false, true].map((open) =>
    cn(
      // 40px with its border, the size every row is placed by before it is measured.
      "h-10 w-full border-b bg-background hover:bg-muted/50 data-[state=selected]:bg-muted",
      ROW_GRID,
      clickable && "cursor-pointer",
      open && "sticky top-10 z-[2]",
    ),
  ),
);
const stopPropagation = (e: { stopPropagation(): void }) => e.stopPropagation();

interface DataRowProps<T> {
  id: string;
  record: T;
  dataIndex: number;
  table: Table<T>;
  index: number;
  start: number;
  /** The virtualiser's: an opened row tells it its height (the details' part of it is measured). */
  resize(index: number, size: number): void;
  selected: boolean;
  selectable: boolean;
  expandable: boolean;
  /** Opened at least once: its details are drawn (and animate as it closes). */
  opened: boolean;
  open: boolean;
  batchMode: boolean;
  /** The columns drawn: a change of them redraws the row (widths are the table's, see `ROW_GRID`). */
  drawn: DrawnColumn<T>[];
  setExpanded: Dispatch<SetStateAction<Record<string, boolean>>>;
  renderExpanded?(row: T): ReactNode;
  onRowClick?(row: T): void;
}

// One body per row, placed at its offset: an open row stays under the header while its
// details scroll past, and leaves with them. A cell of text is the text in its cell; a cell the
// page draws is wrapped, so what it draws is cut at the cell's edge.
function DataRowImpl<T>({
  id,
  record,
  dataIndex,
  table,
  index,
  start,
  resize,
  selected,
  selectable,
  expandable,
  opened,
  open,
  drawn,
  setExpanded,
  renderExpanded,
  onRowClick,
}: DataRowProps<T>) {
  const row = drawnRow(table, id, record, dataIndex, selected, selectable);
  const body = useRef<HTMLTableSectionElement>(null);
  // The focus stays with its record: a kept element (a link in a cell drawn from the record alone) that the slot
  // now draws for another record lets it go, so a key pressed next does not act on a record never chosen.
  const drawnFor = useRef(id);
  useLayoutEffect(() => {
    if (drawnFor.current === id) return;
    drawnFor.current = id;
    const focused = document.activeElement;
    if (focused instanceof HTMLElement && body.current?.contains(focused)) focused.blur();
  }, [id]);
  return (
    <tbody ref={body} data-index={index} className="absolute inset-x-0 block" style={{ top: start }}>
      <tr
        aria-rowindex={index + 2}
        data-state={selected ? "selected" : undefined}
        aria-expanded={expandable ? open : undefined}
        className={ROW_CLASSES[Number(expandable || !!onRowClick)][Number(open)]}
        onClick={() => (expandable ? setExpanded((e) => ({ ...e, [id]: !e[id] })) : onRowClick?.(record))}
      >
        {drawn.map(({ column, text, inline, hidden, perRecord, own, className }) => {
          const columnId = column.id;
          const onClick = own ? stopPropagation : undefined;
          if (text)
            return (
              <td key={columnId} className={className} onClick={onClick}>
                {(row.renderValue(columnId) as { toString?(): string } | null | undefined)?.toString?.() ?? null}
              </td>
            );
          if (inline)
            return (
              <td key={columnId} className={className} onClick={onClick}>
                {flexRender(column.columnDef.cell, cellContext(table, row, column))}
              </td>
            );
          return (
            <td key={columnId} className={className} onClick={onClick}>
              {/* Keyed by the record unless the column says otherwise: a row's slot keeps its own elements for
                  the next record, not what the page drew, which may hold state of the record it was drawn for. */}
              {hidden ? null : (
                <div key={perRecord ? id : undefined} className="min-w-0 max-w-full truncate">
                  {flexRender(column.columnDef.cell, cellContext(table, row, column))}
                </div>
              )}
            </td>
          );
        })}
      </tr>
      {opened && (
        <RowDetails key={id} open={open} onHeight={(height) => resize(index, ROW_HEIGHT + height)}>
          {open && renderExpanded?.(record)}
        </RowDetails>
      )}
    </tbody>
  );
}

// The details under a row, made when the row first opens: drawn closed once, so they open as they
// close, sliding. Their height (nothing while closed) is told as it changes: the row is placed by it.
function RowDetails({ open, onHeight, children }: { open: boolean; onHeight(height: number): void; children: ReactNode }) {
  const [shown, setShown] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const part = useRef<HTMLTableRowElement>(null);
  const tell = useRef(onHeight);
  tell.current = onHeight;
  useLayoutEffect(() => {
    if (open === shown) return;
    // The closed state's style is worked out before the open one replaces it.
    void box.current?.offsetHeight;
    setShown(open);
  }, [open, shown]);
  useEffect(() => {
    const element = part.current;
    if (!element) return;
    const observer = new ResizeObserver(([entry]) => tell.current(Math.round(entry.borderBoxSize?.[0]?.blockSize ?? element.getBoundingClientRect().height)));
    observer.observe(element, { box: "border-box" });
    return () => observer.disconnect();
  }, []);
  return (
    <tr ref={part} className={cn("block", open && "border-b")}>
      <td className="block p-0">
        <div ref={box} className={cn("grid transition-[grid-template-rows,opacity] duration-300", shown ? "grid-rows-[1fr] opacity-100" : "grid-rows-[0fr] opacity-0")}>
          <div className="min-h-0 overflow-hidden">{open && <div className="px-4 py-3">{children}</div>}</div>
        </div>
      </td>
    </tr>
  );
}

// Function props are left out of the comparison: the pages pass new closures on every render.
// A row is compared by its record, so a list read again that keeps a record keeps its row drawn.
const DataRow = memo(
  DataRowImpl,
  (a, b) =>
    a.id === b.id &&
    a.record === b.record &&
    a.table === b.table &&
    a.index === b.index &&
    a.start === b.start &&
    a.selected === b.selected &&
    a.selectable === b.selectable &&
    a.expandable === b.expandable &&
    a.opened === b.opened &&
    a.open === b.open &&
    a.batchMode === b.batchMode &&
    a.drawn === b.drawn,
) as typeof DataRowImpl;
