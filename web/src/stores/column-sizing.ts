// The widths the user dragged a table's columns to, kept per table in the settings, in the
// form a DataTable takes them.
import { useCallback } from "react";
import type { ColumnSizingState } from "@tanstack/react-table";
import { useSettingsStore } from "./settings-store";

export function useStoredColumnSizing(tableId: string): {
  columnSizing: ColumnSizingState | undefined;
  onColumnSizingChange(sizing: ColumnSizingState): void;
} {
  const columnSizing = useSettingsStore((s) => s.tableColumnSizing[tableId]);
  const store = useSettingsStore.use.setTableColumnSizing();
  const onColumnSizingChange = useCallback((sizing: ColumnSizingState) => store(tableId, sizing), [store, tableId]);
  return { columnSizing, onColumnSizingChange };
}
