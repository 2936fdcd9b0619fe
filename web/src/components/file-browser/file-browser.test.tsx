import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FileEntry } from "../../commands/files";
import { installDomShims } from "../../test/dom";
import { installFakeCore, type FakeCore } from "../../test/fake-core";
import { mimeType, previewKind, decodeText } from "./file-kinds";
import { crumbsOf, filterTree, localName, nodesOf, rangeBetween, removeNodes, visibleRows } from "./file-tree";

installDomShims();
beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
afterEach(cleanup);

const file = (name: string, size = 12, extra: Partial<FileEntry> = {}): FileEntry => ({
  name,
  is_dir: false,
  size,
  permissions: "-rw-r--r--",
  symlink: null,
  ...extra,
});
const dir = (name: string): FileEntry => ({ name, is_dir: true, size: 4096, permissions: "drwxr-xr-x", symlink: null });
const many = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => file(`${prefix}${String(i + 1).padStart(3, "0")}`));

describe("file rules", () => {
  it.each([
    ["Dockerfile", "text"],
    ["MAKEFILE", "text"],
    [".env.local", "text"],
    ["notes", "text"],
    ["trailing.", "text"],
    ["README.MD", "markdown"],
    ["logo.svg", "image"],
    ["clip.ogg", "video"],
    ["song.m4a", "audio"],
    ["manual.pdf", "pdf"],
    ["archive.tar.gz", "unsupported"],
  ])("%s previews as %s", (name, kind) => expect(previewKind(name)).toBe(kind));

  it.each([
    ["a.svg", "image/svg+xml"],
    ["a.JPG", "image/jpeg"],
    ["a.ogg", "video/ogg"],
    ["a.m4a", "audio/mp4"],
    ["a.bin", "application/octet-stream"],
  ])("%s has the type %s", (name, type) => expect(mimeType(name)).toBe(type));

  it("decodes text with replacement characters and without a byte-order mark", () => {
    expect(decodeText(new Uint8Array([0xef, 0xbb, 0xbf, 0x68, 0xff, 0x69]))).toBe("h\uFFFDi");
  });

  it("builds paths below the base path and the crumbs of a path", () => {
    expect(nodesOf([file("a")], "/", 0)[0].path).toBe("/a");
    expect(nodesOf([file("a")], "/data", 1)[0].path).toBe("/data/a");
    expect(crumbsOf("/var/log").map((c) => c.path)).toEqual(["/", "/var", "/var/log"]);
    expect(localName("C:\\Users\\me/dir\\report.txt")).toBe("report.txt");
    expect(localName("plain")).toBe("plain");
  });

  it("search keeps matches and the folders that hold them, expanded", () => {
    const etc = { ...nodesOf([dir("etc")], "/", 0)[0], isExpanded: false };
    etc.children = nodesOf([file("hosts"), file("passwd")], "/etc", 1);
    const roots = [etc, ...nodesOf([file("Hostname")], "/", 0)];
    const shown = filterTree(roots, "HOST");
    expect(shown.map((n) => n.name)).toEqual(["etc", "Hostname"]);
    expect(shown[0].isExpanded).toBe(true);
    expect(shown[0].children.map((n) => n.name)).toEqual(["hosts"]);
    expect(filterTree(roots, "")).toBe(roots);
  });

  it("a range runs in the order rows are shown, and removing a folder takes what it held", () => {
    const a = { ...nodesOf([dir("a")], "/", 0)[0], isExpanded: true };
    a.children = nodesOf([file("x"), file("y")], "/a", 1);
    a.loadedCount = 2;
    a.total = 2;
    const roots = [a, ...nodesOf([file("b")], "/", 0)];
    const rows = visibleRows(roots, false);
    expect(rangeBetween(rows, "/b", "/a/x")).toEqual(["/a/x", "/a/y", "/b"]);
    const left = removeNodes(roots, new Set(["/a/y"]));
    expect(left[0].children.map((n) => n.path)).toEqual(["/a/x"]);
    expect(left[0].total).toBe(1);
    expect(removeNodes(roots, new Set(["/a"])).map((n) => n.path)).toEqual(["/b"]);
  });
});

// A container file system in memory behind the file commands, paged as the core pages it.
function fakeFiles(folders: Record<string, FileEntry[]>) {
  const deletes: string[][] = [];
  const answers = {
    list_container_files: (a?: any) => {
      const entries = folders[a.path];
      if (!entries) throw { type: "Command", message: `ls: ${a.path}: No such file or directory` };
      const offset = a.offset ?? 0;
      const page = entries.slice(offset, offset + (a.limit ?? 50));
      return { files: page, total: entries.length, has_more: offset + page.length < entries.length };
    },
    delete_container_files: (a?: any) => {
      deletes.push(a.paths);
      return null;
    },
  };
  return { answers, deletes };
}

describe("file page", () => {
  let core: FakeCore;

  async function renderPage(answers: Record<string, (a?: any) => unknown>, containerId = "c1") {
    vi.resetModules();
    core = installFakeCore({ set_log_level: () => null, ...answers });
    (await import("../../i18n")).initI18n();
    const settings = await import("../../stores/settings-store");
    await settings.loadSettings();
    settings.useSettingsStore.setState({ lastSelectedContainerId: containerId });
    const { Toaster } = await import("sonner");
    const { default: FilePage } = await import("../../pages/file/file-page");
    render(
      <>
        <FilePage />
        <Toaster />
      </>,
    );
    return settings;
  }
  const row = (path: string) => document.querySelector(`[data-path="${path}"]`) as HTMLElement;
  const rowNames = () => Array.from(document.querySelectorAll("[data-path]")).map((e) => e.getAttribute("data-path"));

  it("asks for a container first", async () => {
    await renderPage({}, "");
    expect(screen.getByText("Please select a container first")).toBeTruthy();
    expect(core.argsOf("list_container_files")).toEqual([]);
  });

  it("pages the root 50 at a time and search hides the button", async () => {
    const fs = fakeFiles({ "/": many("f", 120) });
    await renderPage(fs.answers);
    await screen.findByText("Load more (50/120)");
    expect(core.argsOf("list_container_files")[0]).toEqual({ containerId: "c1", path: "/", offset: 0, limit: 50 });
    fireEvent.click(screen.getByText("Load more (50/120)"));
    fireEvent.click(await screen.findByText("Load more (100/120)"));
    await waitFor(() => expect(screen.queryByText(/Load more/)).toBeNull());
    expect(core.argsOf("list_container_files").map((a) => a.offset)).toEqual([0, 50, 100]);

    cleanup();
    await renderPage(fakeFiles({ "/": many("f", 120) }).answers);
    await screen.findByText("Load more (50/120)");
    fireEvent.change(screen.getByPlaceholderText("Search files..."), { target: { value: "f119" } });
    await waitFor(() => expect(screen.queryByText(/Load more/)).toBeNull());
    expect(rowNames()).toEqual([]);
    fireEvent.change(screen.getByPlaceholderText("Search files..."), { target: { value: "F04" } });
    await waitFor(() => expect(rowNames()).toHaveLength(10));
  });

  it("opens folders page by page, shows links to folders as files and retries a failed folder", async () => {
    let failLib = true;
    const fs = fakeFiles({
      "/": [dir("etc"), dir("lib"), file("bin", 7, { permissions: "lrwxrwxrwx", symlink: "usr/bin" })],
      "/etc": many("e", 60),
      "/lib": [file("libc.so")],
    });
    const list = fs.answers.list_container_files;
    await renderPage({
      ...fs.answers,
      list_container_files: (a?: any) => {
        if (a.path === "/lib" && failLib) throw { type: "DockerApiError", message: "gone" };
        return list(a);
      },
    });
    await waitFor(() => expect(rowNames()).toEqual(["/etc", "/lib", "/bin"]));
    expect(within(row("/bin")).getByText("-> usr/bin")).toBeTruthy();
    expect(within(row("/bin")).queryByRole("button", { name: "Expand" })).toBeNull();

    fireEvent.click(within(row("/etc")).getByRole("button", { name: "Expand" }));
    await waitFor(() => expect(row("/etc/e001")).toBeTruthy());
    // The folder's button is the 52nd row: scrolled into the drawn window.
    const scroller = document.querySelector('[role="tree"] .overflow-y-auto') as HTMLElement;
    scroller.scrollTop = 1200;
    fireEvent.scroll(scroller);
    fireEvent.click(await screen.findByText("Load more (50/60)"));
    await waitFor(() => expect(row("/etc/e060")).toBeTruthy());
    expect(screen.queryByText(/Load more/)).toBeNull();
    expect(screen.getByText("etc", { selector: "[aria-current]" })).toBeTruthy();
    scroller.scrollTop = 0;
    fireEvent.scroll(scroller);
    await waitFor(() => expect(row("/etc")).toBeTruthy());
    fireEvent.click(within(row("/etc")).getByRole("button", { name: "Collapse" }));
    await waitFor(() => expect(rowNames()).toEqual(["/etc", "/lib", "/bin"]));

    fireEvent.click(within(row("/lib")).getByRole("button", { name: "Expand" }));
    const retry = await within(row("/lib")).findByText("Retry");
    failLib = false;
    fireEvent.click(retry);
    await waitFor(() => expect(row("/lib/libc.so")).toBeTruthy());
  });

  it("a listing that does not answer in time fails with Retry", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      let answer = false;
      await renderPage({
        list_container_files: () => (answer ? { files: [file("late")], total: 1, has_more: false } : new Promise(() => {})),
      });
      await act(async () => {
        await vi.advanceTimersByTimeAsync(5001);
      });
      await screen.findByText("Failed to load files");
      expect(console.error).toHaveBeenCalledWith("Failed to load files:", new Error("Request timeout"));
      answer = true;
      fireEvent.click(screen.getByText("Retry"));
      await waitFor(() => expect(row("/late")).toBeTruthy());
    } finally {
      vi.useRealTimers();
    }
  });

  it("deletes a folder and a file inside it in one call, and keeps the tree when that fails", async () => {
    let fail = false;
    const fs = fakeFiles({ "/": [dir("app"), file("keep")], "/app": [file("main.py"), file("util.py")] });
    await renderPage({
      ...fs.answers,
      delete_container_files: (a?: any) => {
        if (fail) throw { type: "Command", message: "rm: can't remove '/app': Device or resource busy" };
        return fs.answers.delete_container_files(a);
      },
    });
    await waitFor(() => expect(row("/app")).toBeTruthy());
    fireEvent.click(within(row("/app")).getByRole("button", { name: "Expand" }));
    await waitFor(() => expect(row("/app/util.py")).toBeTruthy());
    fireEvent.click(row("/app"));
    fireEvent.click(row("/app/util.py"), { ctrlKey: true });
    expect(screen.getByText("2 items selected")).toBeTruthy();

    const askDelete = async () => {
      fireEvent.contextMenu(row("/app/util.py"));
      fireEvent.click(await screen.findByText("Delete (2)"));
      const dialog = await screen.findByRole("alertdialog");
      expect(within(dialog).getAllByText("Delete 2 item(s)").length).toBeGreaterThan(0);
      expect(within(dialog).getByText(/and all its contents/)).toBeTruthy();
      fireEvent.click(within(dialog).getByRole("button", { name: "Delete" }));
    };
    fail = true;
    await askDelete();
    await screen.findByText("Failed to delete");
    expect(console.error).toHaveBeenCalledWith("Delete error:", expect.objectContaining({ type: "Command" }));
    expect(rowNames()).toEqual(["/app", "/app/main.py", "/app/util.py", "/keep"]);

    fail = false;
    await askDelete();
    await screen.findByText("Deleted 2 item(s)");
    expect(fs.deletes).toEqual([["/app", "/app/util.py"]]);
    expect(rowNames()).toEqual(["/keep"]);
  });

  it("downloads a selection one item after the other into one folder and counts them all", async () => {
    const fs = fakeFiles({ "/": [dir("logs"), file("a.txt"), file("b.txt")] });
    await renderPage({
      ...fs.answers,
      "plugin:dialog|open": (a?: any) => {
        expect(a.title).toBe("Select destination folder");
        return "/home/me/out";
      },
      download_folder_from_container: () => null,
      download_file_to_local: (a?: any) => {
        if (a.path === "/b.txt") throw { type: "DockerApiError", message: "no such file" };
        return null;
      },
    });
    await waitFor(() => expect(row("/b.txt")).toBeTruthy());
    fireEvent.click(row("/logs"));
    fireEvent.click(row("/b.txt"), { shiftKey: true });
    fireEvent.contextMenu(row("/a.txt"));
    fireEvent.click(await screen.findByText("Download (3)"));
    await screen.findByText("Downloaded 3 item(s)");
    await screen.findByText("Failed to download b.txt");
    expect(core.argsOf("download_folder_from_container")).toEqual([{ containerId: "c1", path: "/logs", destPath: "/home/me/out" }]);
    expect(core.argsOf("download_file_to_local").map((a) => a.destPath)).toEqual(["/home/me/out/a.txt", "/home/me/out/b.txt"]);
    expect(screen.getByText("Ready")).toBeTruthy();
  });

  it("uploads the chosen files into a folder and lists it again", async () => {
    const folders: Record<string, FileEntry[]> = { "/": [dir("srv")], "/srv": [] };
    const fs = fakeFiles(folders);
    await renderPage({
      ...fs.answers,
      "plugin:dialog|open": (a?: any) => {
        expect(a).toMatchObject({ title: "Select files to upload", multiple: true });
        return ["/home/me/one.txt", "C:\\Users\\me\\two.txt"];
      },
      upload_file_to_container: (a?: any) => {
        folders["/srv"] = [...folders["/srv"], file(localName(a.localPath))];
        return null;
      },
    });
    await waitFor(() => expect(row("/srv")).toBeTruthy());
    fireEvent.contextMenu(row("/srv"));
    fireEvent.click(await screen.findByText("Upload Files Here"));
    await screen.findByText("Uploaded two.txt");
    expect(core.argsOf("upload_file_to_container")).toEqual([
      { containerId: "c1", containerPath: "/srv", localPath: "/home/me/one.txt" },
      { containerId: "c1", containerPath: "/srv", localPath: "C:\\Users\\me\\two.txt" },
    ]);
    await waitFor(() => expect(row("/srv/two.txt")).toBeTruthy());
  });

  it("refuses to preview a file above 10 MiB and disables the preview of unsupported kinds", async () => {
    const fs = fakeFiles({ "/": [file("big.log", 10485761), file("edge.log", 10485760), file("archive.tar.gz")] });
    await renderPage({ ...fs.answers, download_from_container: () => ({ data: [104, 105], mode: 420 }) });
    await waitFor(() => expect(row("/big.log")).toBeTruthy());
    fireEvent.contextMenu(row("/archive.tar.gz"));
    expect((await screen.findByRole("menuitem", { name: "Preview" })).getAttribute("aria-disabled")).toBe("true");
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });

    fireEvent.doubleClick(row("/big.log"));
    await screen.findByText("File is too large to preview (>10MB). Please download to view.");
    expect(core.argsOf("download_from_container")).toEqual([]);
    fireEvent.doubleClick(row("/edge.log"));
    // The preview's viewer loads on demand; on a loaded machine that passes the default second.
    await waitFor(() => expect(core.argsOf("download_from_container")).toEqual([{ containerId: "c1", path: "/edge.log" }]), { timeout: 5000 });
  });

  it("a new container reloads the tree from its root", async () => {
    const settings = await renderPage({
      list_container_files: (a?: any) => ({ files: [file(`of-${a.containerId}`)], total: 1, has_more: false }),
    });
    await waitFor(() => expect(row("/of-c1")).toBeTruthy());
    act(() => settings.useSettingsStore.setState({ lastSelectedContainerId: "c2" }));
    await waitFor(() => expect(row("/of-c2")).toBeTruthy());
    expect(row("/of-c1")).toBeNull();
  });
});
