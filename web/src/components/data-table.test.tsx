import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Box } from "lucide-react";
import type { ColumnDef } from "@tanstack/react-table";
import type { DataTableProps } from "./data-table";
import { installFakeCore } from "../test/fake-core";
import { installDomShims } from "../test/dom";

installDomShims();
beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
afterEach(cleanup);

interface Img {
  id: string;
  tag: string;
  size: number;
}
const columns: ColumnDef<Img, any>[] = [
  { id: "tag", accessorKey: "tag", header: "Tag", size: 200, minSize: 80 },
  { id: "size", accessorKey: "size", header: "Size", size: 100 },
  { id: "actions", header: "", size: 60, enableResizing: false, enableSorting: false, cell: () => "…" },
];

async function renderTable(data: Img[], extra: Record<string, unknown> = {}) {
  vi.resetModules();
  const core = installFakeCore({ set_log_level: () => null });
  (await import("../i18n")).initI18n();
  const settings = await import("../stores/settings-store");
  await settings.loadSettings();
  const { DataTable: Table } = await import("./data-table");
  const { useStoredColumnSizing } = await import("../stores/column-sizing");
  // The table with its widths kept in the settings, as the list pages give it.
  function DataTable(props: DataTableProps<Img>) {
    return <Table {...useStoredColumnSizing("image")} {...props} />;
  }
  const view = render(<DataTable data={data} columns={columns} getRowId={(r) => r.id} emptyIcon={Box} emptyText="No images found" {...extra} />);
  return { core, settings, view, DataTable };
}

const cellTexts = (col: number) => Array.from(document.querySelectorAll("tbody tr")).filter((r) => r.children.length > 1).map((r) => r.children[col]?.textContent);

describe("data table", () => {
  it("shows one empty row naming what was not found", async () => {
    await renderTable([]);
    expect(screen.getByText("No images found")).toBeTruthy();
  });

  it("sorts text ascending first and numbers descending first, then back to unsorted", async () => {
    await renderTable([
      { id: "1", tag: "b", size: 5 },
      { id: "2", tag: "a", size: 9 },
      { id: "3", tag: "c", size: 1 },
    ]);
    const header = (name: string) => screen.getByRole("button", { name });
    fireEvent.click(header("Tag"));
    expect(cellTexts(1)).toEqual(["a", "b", "c"]);
    fireEvent.click(header("Tag"));
    expect(cellTexts(1)).toEqual(["c", "b", "a"]);
    fireEvent.click(header("Tag"));
    expect(cellTexts(1)).toEqual(["b", "a", "c"]);
    fireEvent.click(header("Size"));
    expect(cellTexts(2)).toEqual(["9", "5", "1"]);
  });

  it("stores a dragged width under its table and a double click brings the default back", async () => {
    const { settings } = await renderTable([{ id: "1", tag: "a", size: 1 }]);
    const [handle] = screen.getAllByRole("separator", { name: "Resize column" });
    fireEvent.mouseDown(handle, { clientX: 100 });
    fireEvent.mouseMove(document, { clientX: 160 });
    fireEvent.mouseUp(document, { clientX: 160 });
    expect(settings.useSettingsStore.getState().tableColumnSizing.image).toEqual({ tag: 260 });
    fireEvent.doubleClick(handle);
    expect(settings.useSettingsStore.getState().tableColumnSizing.image?.tag).toBeUndefined();
  });

  it("selects rows only in batch mode and clears the selection when batch mode ends", async () => {
    const onSelectionChange = vi.fn();
    const { view, DataTable } = await renderTable([{ id: "1", tag: "a", size: 1 }], { batchMode: true, selection: { "1": true }, onSelectionChange });
    expect((screen.getByRole("checkbox", { name: "Select row" }) as HTMLElement).dataset.state).toBe("checked");
    view.rerender(<DataTable data={[{ id: "1", tag: "a", size: 1 }]} columns={columns} getRowId={(r: Img) => r.id} emptyIcon={Box} emptyText="-" batchMode={false} selection={{ "1": true }} onSelectionChange={onSelectionChange} />);
    expect(onSelectionChange).toHaveBeenLastCalledWith({});
    expect(screen.queryByRole("checkbox", { name: "Select row" })).toBeNull();
  });
});
