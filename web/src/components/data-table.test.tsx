import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Box } from "lucide-react";
import type { ColumnDef } from "@tanstack/react-table";
import type { DataTableProps } from "./data-table";
import { installFakeCore } from "../test/fake-core";
import { installDomShims } from "../test/dom";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "./ui/menus";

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

// The drawn rows top to bottom: the document holds them in the order of the slots they are drawn in.
const drawnRows = () => Array.from(document.querySelectorAll("tbody[data-index] > tr:first-child")).sort((a, b) => Number(a.getAttribute("aria-rowindex")) - Number(b.getAttribute("aria-rowindex")));
const cellTexts = (col: number) => drawnRows().map((r) => r.children[col]?.textContent);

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
    // The rows' columns follow: one template on the table for the header and every row.
    expect(document.querySelector("table")!.style.getPropertyValue("--table-columns")).toBe("0px minmax(260px, 260fr) minmax(100px, 100fr) 60px");
    fireEvent.doubleClick(handle);
    expect(settings.useSettingsStore.getState().tableColumnSizing.image?.tag).toBeUndefined();
  });

  it("opens a row to its details and closes it again; rows never opened draw no details", async () => {
    const data = [
      { id: "1", tag: "a", size: 1 },
      { id: "2", tag: "b", size: 2 },
    ];
    await renderTable(data, { renderExpanded: (r: Img) => <p>details of {r.tag}</p> });
    const row = (tag: string) => screen.getByText(tag).closest("tr")!;
    expect(document.querySelectorAll("tbody[data-index] > tr")).toHaveLength(2);
    fireEvent.click(row("b"));
    expect(screen.getByText("details of b")).toBeTruthy();
    expect(row("b").getAttribute("aria-expanded")).toBe("true");
    expect(screen.queryByText("details of a")).toBeNull();
    fireEvent.click(row("b"));
    expect(screen.queryByText("details of b")).toBeNull();
    expect(row("b").getAttribute("aria-expanded")).toBe("false");
    expect(row("a").getAttribute("aria-expanded")).toBe("false");
  });

  it("selects rows only in batch mode and clears the selection when batch mode ends", async () => {
    const onSelectionChange = vi.fn();
    const { view, DataTable } = await renderTable([{ id: "1", tag: "a", size: 1 }], { batchMode: true, selection: { "1": true }, onSelectionChange });
    expect((screen.getByRole("checkbox", { name: "Select row" }) as HTMLElement).dataset.state).toBe("checked");
    view.rerender(<DataTable data={[{ id: "1", tag: "a", size: 1 }]} columns={columns} getRowId={(r: Img) => r.id} emptyIcon={Box} emptyText="-" batchMode={false} selection={{ "1": true }} onSelectionChange={onSelectionChange} />);
    expect(onSelectionChange).toHaveBeenLastCalledWith({});
    expect(screen.queryByRole("checkbox", { name: "Select row" })).toBeNull();
  });

  // Sorting is the table's own over every row, drawn or not: the first rows drawn after a click are
  // the first of the whole list.
  it.each([
    { what: "names with numbers in natural order", tags: ["pod-10", "pod-9", "pod-100", "pod-2"], clicks: 1, first: ["pod-2", "pod-9", "pod-10", "pod-100"] },
    { what: "text without regard to case", tags: ["b", "C", "a"], clicks: 1, first: ["a", "b", "C"] },
    { what: "descending on the second click", tags: ["b", "c", "a"], clicks: 2, first: ["c", "b", "a"] },
    { what: "equal values in the data's order", tags: ["x", "y", "x", "y"], clicks: 1, first: ["x", "x", "y", "y"], ids: ["1", "3", "2", "4"] },
  ])("sorts $what", async ({ tags, clicks, first, ids }) => {
    await renderTable(tags.map((tag, i) => ({ id: String(i + 1), tag, size: i })));
    for (let i = 0; i < clicks; i++) fireEvent.click(screen.getByRole("button", { name: "Tag" }));
    expect(cellTexts(1)).toEqual(first);
    if (ids) expect(drawnRows().map((tr) => tr.querySelector("td:nth-child(3)")?.textContent)).toEqual(ids.map((id) => String(Number(id) - 1)));
  });

  it("sorts a long list whole: the largest of 5,000 comes first, though most rows are never drawn", async () => {
    const data = Array.from({ length: 5000 }, (_, i) => ({ id: String(i), tag: `t${i}`, size: (i * 7919) % 5000 }));
    await renderTable(data);
    expect(document.querySelectorAll("tbody[data-index]").length).toBeLessThan(100);
    fireEvent.click(screen.getByRole("button", { name: "Size" }));
    expect(cellTexts(2).slice(0, 3)).toEqual(["4999", "4998", "4997"]);
  });

  // A live list changes a few rows at a time and the table moves only those: after each change the
  // rows must stand as a fresh sort of the whole data would put them, ties in the data's order.
  it.each([
    { what: "a few rows changed at a time", rows: 60, perChange: 3, churn: false },
    { what: "more rows changed at once than are moved one by one", rows: 400, perChange: 600, churn: false },
    { what: "rows come and go", rows: 60, perChange: 2, churn: true },
  ])("keeps a sorted list in order as its data changes: $what", async ({ rows, perChange, churn }) => {
    let seed = 11;
    const next = (n: number) => ((seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0), Math.floor((seed / 2 ** 32) * n));
    let data = Array.from({ length: rows }, (_, i) => ({ id: String(i), tag: `t${next(8)}`, size: next(5) }));
    const { view, DataTable } = await renderTable(data);
    fireEvent.click(screen.getByRole("button", { name: "Tag" }));
    fireEvent.click(screen.getByRole("button", { name: "Tag" }));
    let made = rows;
    for (let change = 0; change < 12; change++) {
      data = data.slice();
      for (let k = 0; k < perChange; k++) {
        const at = next(data.length);
        data[at] = { ...data[at], tag: `t${next(8)}` };
      }
      if (churn) {
        data.splice(next(data.length), 1);
        data.splice(next(data.length), 0, { id: String(made++), tag: `t${next(8)}`, size: 0 });
      }
      view.rerender(<DataTable data={data} columns={columns} getRowId={(r: Img) => r.id} emptyIcon={Box} emptyText="-" />);
      const ids = data.map((row, i) => ({ row, i })).sort((a, b) => b.row.tag.localeCompare(a.row.tag) || a.i - b.i).map(({ row }) => row.id);
      const drawn = drawnRows().map((tr) => tr.querySelector("td:nth-child(2)")?.textContent);
      expect(drawn).toEqual(ids.slice(0, drawn.length).map((id) => data.find((r) => r.id === id)!.tag));
      expect(drawn.length).toBeGreaterThan(20);
    }
  });

  it("selects all in batch mode, rows out of view too and only those it may, and one row at a time", async () => {
    const data = Array.from({ length: 300 }, (_, i) => ({ id: String(i), tag: `t${i}`, size: i }));
    const onSelectionChange = vi.fn();
    const extra = { batchMode: true, onSelectionChange, canSelect: (r: Img) => r.size % 2 === 0 };
    const { view, DataTable } = await renderTable(data, extra);
    const all = () => screen.getByRole("checkbox", { name: "Select all" });
    fireEvent.click(all());
    const chosen = onSelectionChange.mock.lastCall![0];
    expect(Object.keys(chosen).length).toBe(150);
    expect(chosen["298"] && !chosen["299"]).toBe(true);
    view.rerender(<DataTable data={data} columns={columns} getRowId={(r: Img) => r.id} emptyIcon={Box} emptyText="-" {...extra} selection={chosen} />);
    expect(all().dataset.state).toBe("checked");
    const [row0, row1] = screen.getAllByRole("checkbox", { name: "Select row" });
    expect((row1 as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(row0);
    const less = onSelectionChange.mock.lastCall![0];
    expect(Object.keys(less).length).toBe(149);
    expect(less["0"]).toBeUndefined();
    view.rerender(<DataTable data={data} columns={columns} getRowId={(r: Img) => r.id} emptyIcon={Box} emptyText="-" {...extra} selection={less} />);
    expect(all().dataset.state).toBe("indeterminate");
    fireEvent.click(all());
    expect(onSelectionChange).toHaveBeenLastCalledWith(chosen);
    view.rerender(<DataTable data={data} columns={columns} getRowId={(r: Img) => r.id} emptyIcon={Box} emptyText="-" {...extra} selection={chosen} />);
    fireEvent.click(all());
    expect(onSelectionChange).toHaveBeenLastCalledWith({});
  });

  // Rows that scroll out hand their elements to the rows that scroll in: each drawn row must show its
  // own record, a cell that holds state must start afresh for it, and a click must reach it.
  it.each([
    { what: "a whole window on", to: 1000 },
    { what: "a few rows on", to: 3 },
    { what: "back to the top", to: 0 },
    { what: "a few rows further", to: 1003 },
  ])("draws every row for its own record after a scroll $what", async ({ to }) => {
    const data = Array.from({ length: 2000 }, (_, i) => ({ id: String(i), tag: `t${i}`, size: i }));
    function Held({ tag }: { tag: string }) {
      const [first] = useState(tag);
      return <>{first}</>;
    }
    const drawnColumns: ColumnDef<Img, any>[] = [
      { id: "tag", accessorKey: "tag", header: "Tag", size: 200 },
      { id: "size", accessorKey: "size", header: "Size", size: 100, cell: ({ row }) => <b>{row.original.size}</b>, meta: { stateless: true } },
      { id: "held", header: "Held", size: 100, cell: ({ row }) => <Held tag={row.original.tag} /> },
    ];
    const onRowClick = vi.fn();
    await renderTable(data, { columns: drawnColumns, onRowClick });
    const box = document.querySelector("table")!.parentElement!;
    let before = new Set<Element>();
    for (const top of [1000, to]) {
      box.scrollTop = top * 40;
      fireEvent.scroll(box);
      const rows = Array.from(document.querySelectorAll("tbody[data-index] > tr"));
      expect(rows.length).toBeGreaterThan(20);
      // No more rows drawn than before the scroll: the rows it brought in took the elements of those it took out.
      if (top === to && rows.length <= before.size) expect(rows.filter((tr) => !before.has(tr))).toEqual([]);
      before = new Set(rows);
      for (const tr of rows) {
        const i = Number(tr.parentElement!.dataset.index);
        expect([...tr.children].slice(1).map((td) => td.textContent)).toEqual([`t${i}`, String(i), `t${i}`]);
        expect(tr.getAttribute("aria-rowindex")).toBe(String(i + 2));
      }
      const i = Number(rows[rows.length >> 1].parentElement!.dataset.index);
      expect(i).toBeGreaterThanOrEqual(top);
      fireEvent.click(rows[rows.length >> 1]);
      expect(onRowClick).toHaveBeenLastCalledWith(data[i]);
    }
  });

  // What a row holds (a count its cell keeps, an open menu) and the elements that show it stay with its
  // record while the record is in view, however the list moves around it: engines list some things in
  // no stable order, and live lists take records in and out above the ones shown.
  it.each([
    { what: "the list comes in another order", change: (d: Img[]) => d.slice().reverse() },
    { what: "a record is taken in above", change: (d: Img[]) => [{ id: "new", tag: "tnew", size: -1 }, ...d] },
    { what: "records above are taken out", change: (d: Img[]) => d.slice(2) },
    { what: "the list is read again unchanged", change: (d: Img[]) => d.map((r) => ({ ...r })) },
  ])("keeps each record's state, menu and elements when $what", async ({ change }) => {
    const data = Array.from({ length: 30 }, (_, i) => ({ id: String(i), tag: `t${i}`, size: i }));
    function Counter({ tag }: { tag: string }) {
      const [count, setCount] = useState(0);
      return (
        <button type="button" onClick={() => setCount(count + 1)}>
          {tag}:{count}
        </button>
      );
    }
    const menuColumns: ColumnDef<Img, any>[] = [
      { id: "tag", accessorKey: "tag", header: "Tag", size: 200 },
      { id: "count", header: "Count", size: 100, cell: ({ row }) => <Counter tag={row.original.tag} /> },
      {
        id: "actions",
        header: "",
        size: 60,
        cell: ({ row }) => (
          <DropdownMenu modal={false}>
            <DropdownMenuTrigger aria-label={`menu of ${row.original.tag}`}>...</DropdownMenuTrigger>
            <DropdownMenuContent>
              <DropdownMenuItem>Act on {row.original.tag}</DropdownMenuItem>
            </DropdownMenuContent>
          </DropdownMenu>
        ),
      },
    ];
    const { view, DataTable } = await renderTable(data, { columns: menuColumns });
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "t7:0" }));
    await user.click(screen.getByRole("button", { name: "t7:1" }));
    await user.click(screen.getByRole("button", { name: "t9:0" }));
    const shown = screen.getByRole("button", { name: "t7:2" }).closest("tr");
    await user.click(screen.getByRole("button", { name: "menu of t12" }));
    expect(within(await screen.findByRole("menu")).getByText("Act on t12")).toBeTruthy();
    const next = change(data);
    view.rerender(<DataTable data={next} columns={menuColumns} getRowId={(r: Img) => r.id} emptyIcon={Box} emptyText="-" />);
    expect(screen.getByRole("button", { name: "t7:2" }).closest("tr")).toBe(shown);
    expect(screen.getByRole("button", { name: "t9:1" })).toBeTruthy();
    expect(within(screen.getByRole("menu")).getByText("Act on t12")).toBeTruthy();
    // Each row still shows its own record, in the list's new order.
    expect(drawnRows().map((tr) => tr.children[1].textContent)).toEqual(next.map((r) => r.tag));
  });

  // A link drawn from its record alone passes, element and all, to the record that takes its slot: the focus
  // must not go with it to a record the user never chose.
  it("lets the focus go when a scroll gives a focused row's elements to another record", async () => {
    const data = Array.from({ length: 2000 }, (_, i) => ({ id: String(i), tag: `t${i}`, size: i }));
    const linkColumns: ColumnDef<Img, any>[] = [
      { id: "tag", header: "Tag", size: 200, meta: { stateless: true }, cell: ({ row }) => <a href={`#${row.original.tag}`}>{row.original.tag}</a> },
    ];
    await renderTable(data, { columns: linkColumns });
    const link = screen.getByText("t3");
    link.focus();
    expect(document.activeElement).toBe(link);
    const box = document.querySelector("table")!.parentElement!;
    box.scrollTop = 1000 * 40;
    fireEvent.scroll(box);
    // The element was kept for another record, and the focus left it.
    expect(link.isConnected && link.textContent !== "t3").toBe(true);
    expect(document.activeElement).not.toBe(link);
  });

  // The cells' links are plain anchors the table follows through the router: a plain click or Enter opens the
  // route in the page; a click with a modifier key or another button is the engine's, as a router link leaves it.
  it.each([
    { how: "a click", act: (link: HTMLElement) => fireEvent.click(link), opens: true },
    { how: "Enter on the focused link", act: async (link: HTMLElement) => (link.focus(), await userEvent.keyboard("{Enter}")), opens: true },
    { how: "a click with Ctrl", act: (link: HTMLElement) => fireEvent.click(link, { ctrlKey: true }), opens: false },
    { how: "a click with Shift", act: (link: HTMLElement) => fireEvent.click(link, { shiftKey: true }), opens: false },
    { how: "a click with Meta", act: (link: HTMLElement) => fireEvent.click(link, { metaKey: true }), opens: false },
    { how: "a click of the middle button", act: (link: HTMLElement) => fireEvent.click(link, { button: 1 }), opens: false },
  ])("follows a table link on $how: $opens", async ({ act, opens }) => {
    vi.resetModules();
    // The router of the table's own module graph: the table finds it through its context.
    const { MemoryRouter, Route, Routes, useParams } = await import("react-router");
    const { DataTable } = await import("./data-table");
    const { tableLink } = await import("./table-link");
    const linkColumns: ColumnDef<Img, any>[] = [{ id: "tag", header: "Tag", size: 200, meta: { stateless: true }, cell: ({ row }) => tableLink(`/image/${row.original.tag}`, row.original.tag) }];
    function Detail() {
      return <p>Detail of {useParams().tag}</p>;
    }
    const clicks = vi.fn((e: MouseEvent) => e.defaultPrevented);
    document.addEventListener("click", clicks);
    render(
      <MemoryRouter initialEntries={["/"]}>
        <Routes>
          <Route path="/" element={<DataTable data={[{ id: "1", tag: "web", size: 1 }]} columns={linkColumns} getRowId={(r) => r.id} emptyIcon={Box} emptyText="none" />} />
          <Route path="/image/:tag" element={<Detail />} />
        </Routes>
      </MemoryRouter>,
    );
    await act(screen.getByRole("link", { name: "web" }));
    document.removeEventListener("click", clicks);
    expect(!!screen.queryByText("Detail of web")).toBe(opens);
    // Followed in the page, the engine does not load the route as well; otherwise the click is left to it.
    expect(clicks.mock.results.map((r) => r.value)).toEqual([opens]);
  });
});
