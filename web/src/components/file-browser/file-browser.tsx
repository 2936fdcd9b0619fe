// A lazily loaded file tree over a data source: folders open a page of 50 entries at a time,
// search filters what is loaded, and the menus preview, edit, download, upload, copy paths of
// and delete files and folders. The container file page and the volume browser both use it.
import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import {
  AlertCircle,
  ArrowLeft,
  ChevronDown,
  ChevronRight,
  Download,
  File,
  FileText,
  Folder,
  FolderOpen,
  Info,
  LoaderCircle,
  RefreshCw,
  Upload,
} from "lucide-react";
import { open as openDialog, save as saveDialog } from "../../api/dialog";
import { platform } from "../../bridge";
import { getErrorMessage } from "../../commands/errors";
import { copyText } from "../../lib/clipboard";
import { formatBytes } from "../../lib/format";
import { cn } from "../../lib/utils";
import { randomUuid } from "../../lib/uuid";
import { SearchBox } from "../search-box";
import { Button } from "../ui/button";
import { ContextMenu, ContextMenuContent, ContextMenuItem, ContextMenuSeparator, ContextMenuTrigger } from "../ui/menus";
import { WithTooltip } from "../ui/tooltip";
import { VirtualList } from "../virtual-list";
import { DeleteFilesDialog, FilePropertiesDialog } from "./file-dialogs";
import { PAGE_SIZE, withTimeout, type FileDataSource, type FilePage } from "./file-data-source";
import { previewKind, PREVIEW_LIMIT } from "./file-kinds";
import {
  crumbsOf,
  filterTree,
  findNode,
  lastSegment,
  localName,
  nodesOf,
  rangeBetween,
  removeNodes,
  selectedNodes,
  updateNode,
  visibleRows,
  type TreeNode,
  type TreeRow,
} from "./file-tree";

const FilePreviewDialog = lazy(() => import("./file-preview-dialog"));

const ROW_HEIGHT = 28;

export interface Transfer {
  id: string;
  type: "download" | "upload";
  fileName: string;
  progress: 0 | 100;
  status: "in-progress" | "completed" | "error";
  error?: string;
}

export interface FileBrowserProps {
  /** None: only `emptyMessage` is shown. */
  dataSource: FileDataSource | null;
  basePath?: string;
  title?: ReactNode;
  onBack?(): void;
  emptyMessage?: ReactNode;
  /** A tooltip on the base path's crumb, marked with an information icon. */
  basePathHint?: string;
}

type MenuTarget = { kind: "node"; node: TreeNode } | { kind: "background" };

export function FileBrowser({ dataSource, basePath = "/", title, onBack, emptyMessage, basePathHint }: FileBrowserProps) {
  const { t } = useTranslation();
  const [roots, setRoots] = useState<TreeNode[]>([]);
  const [rootPaging, setRootPaging] = useState({ hasMore: false, total: 0 });
  const [rootLoading, setRootLoading] = useState(false);
  const [rootError, setRootError] = useState(false);
  const [loadedOnce, setLoadedOnce] = useState(false);
  const [currentPath, setCurrentPath] = useState(basePath);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [focused, setFocused] = useState<string | null>(null);
  const [anchor, setAnchor] = useState<string | null>(null);
  const [search, setSearch] = useState("");
  const [transfers, setTransfers] = useState<Transfer[]>([]);
  const [menuTarget, setMenuTarget] = useState<MenuTarget>({ kind: "background" });
  const [preview, setPreview] = useState<TreeNode | null>(null);
  const [properties, setProperties] = useState<TreeNode | null>(null);
  const [deleting, setDeleting] = useState<TreeNode[] | null>(null);
  // Answers for an earlier data source (another container) are dropped.
  const generation = useRef(0);
  const rootsRef = useRef(roots);
  rootsRef.current = roots;

  const list = useCallback(
    async (path: string, offset: number): Promise<FilePage> => {
      if (!dataSource) throw new Error("no data source");
      try {
        return await withTimeout(dataSource.listFiles(path, offset, PAGE_SIZE));
      } catch (error) {
        console.error("Failed to load files:", error);
        throw error;
      }
    },
    [dataSource],
  );

  const loadRoot = useCallback(async () => {
    const mine = generation.current;
    setRootLoading(true);
    setRootError(false);
    try {
      const page = await list(basePath, 0);
      if (mine !== generation.current) return;
      setRoots(nodesOf(page.files, basePath, 0));
      setRootPaging({ hasMore: page.hasMore, total: page.total });
    } catch {
      if (mine === generation.current) setRootError(true);
    } finally {
      if (mine === generation.current) {
        setRootLoading(false);
        setLoadedOnce(true);
      }
    }
  }, [list, basePath]);

  useEffect(() => {
    generation.current += 1;
    setRoots([]);
    setRootPaging({ hasMore: false, total: 0 });
    setRootError(false);
    setLoadedOnce(false);
    setSelected(new Set());
    setFocused(null);
    setAnchor(null);
    setCurrentPath(basePath);
    if (dataSource) void loadRoot();
    return () => dataSource?.dispose();
  }, [dataSource]); // eslint-disable-line react-hooks/exhaustive-deps

  const loadMoreRoot = async () => {
    const mine = generation.current;
    setRootLoading(true);
    try {
      const page = await list(basePath, rootsRef.current.length);
      if (mine !== generation.current) return;
      setRoots((r) => [...r, ...nodesOf(page.files, basePath, 0)]);
      setRootPaging({ hasMore: page.hasMore, total: page.total });
    } catch {
      // The button stays for another try.
    } finally {
      if (mine === generation.current) setRootLoading(false);
    }
  };

  const loadFolder = async (node: TreeNode) => {
    const mine = generation.current;
    setRoots((r) => updateNode(r, node.path, (n) => ({ ...n, isLoading: true, isError: false })));
    try {
      const page = await list(node.path, 0);
      if (mine !== generation.current) return;
      setRoots((r) =>
        updateNode(r, node.path, (n) => ({
          ...n,
          children: nodesOf(page.files, n.path, n.level + 1),
          hasMore: page.hasMore,
          loadedCount: page.files.length,
          total: page.total,
          isLoading: false,
          isExpanded: true,
        })),
      );
      setCurrentPath(node.path);
    } catch {
      if (mine === generation.current) setRoots((r) => updateNode(r, node.path, (n) => ({ ...n, isLoading: false, isError: true })));
    }
  };

  const loadMoreFolder = async (node: TreeNode) => {
    const mine = generation.current;
    setRoots((r) => updateNode(r, node.path, (n) => ({ ...n, isLoading: true })));
    try {
      const page = await list(node.path, node.loadedCount);
      if (mine !== generation.current) return;
      setRoots((r) =>
        updateNode(r, node.path, (n) => ({
          ...n,
          children: [...n.children, ...nodesOf(page.files, n.path, n.level + 1)],
          hasMore: page.hasMore,
          loadedCount: n.loadedCount + page.files.length,
          total: page.total,
          isLoading: false,
        })),
      );
    } catch {
      if (mine === generation.current) setRoots((r) => updateNode(r, node.path, (n) => ({ ...n, isLoading: false })));
    }
  };

  const toggle = (node: TreeNode) => {
    if (node.isExpanded) {
      setRoots((r) => updateNode(r, node.path, (n) => ({ ...n, isExpanded: false })));
    } else if (node.children.length > 0) {
      setRoots((r) => updateNode(r, node.path, (n) => ({ ...n, isExpanded: true })));
      setCurrentPath(node.path);
    } else {
      void loadFolder(node);
    }
  };

  const refreshFolder = (path: string) => {
    if (path === basePath) return void loadRoot();
    const node = findNode(rootsRef.current, path);
    if (!node) return;
    const cleared = { ...node, children: [], hasMore: false, loadedCount: 0, total: 0 };
    setRoots((r) => updateNode(r, path, () => cleared));
    void loadFolder(cleared);
  };

  const shown = useMemo(() => filterTree(roots, search), [roots, search]);
  const rows = useMemo(() => visibleRows(shown, search.trim() !== ""), [shown, search]);

  const select = (node: TreeNode, e: MouseEvent) => {
    if (e.shiftKey && anchor) {
      setSelected((s) => new Set([...s, ...rangeBetween(rows, anchor, node.path)]));
      setFocused(node.path);
    } else if (e.ctrlKey || e.metaKey) {
      setSelected((s) => {
        const next = new Set(s);
        if (next.has(node.path)) next.delete(node.path);
        else next.add(node.path);
        return next;
      });
      setFocused(node.path);
      setAnchor(node.path);
    } else {
      setSelected(new Set([node.path]));
      setFocused(node.path);
      setAnchor(node.path);
    }
    if (node.isDir) setCurrentPath(node.path);
  };

  const onRowMenu = (node: TreeNode) => {
    if (selected.has(node.path)) {
      setFocused(node.path);
    } else {
      setSelected(new Set([node.path]));
      setFocused(node.path);
      setAnchor(node.path);
    }
    if (node.isDir) setCurrentPath(node.path);
    setMenuTarget({ kind: "node", node });
  };
  const onBackgroundMenu = (e: MouseEvent) => {
    // A row's own menu event passes through here on its way up.
    if ((e.target as Element).closest("[data-path]")) return;
    setSelected(new Set());
    setCurrentPath(basePath);
    setMenuTarget({ kind: "background" });
  };

  // --- transfers ---------------------------------------------------------------------

  const startTransfer = (type: Transfer["type"], fileName: string): string => {
    const id = randomUuid();
    setTransfers((list) => [...list, { id, type, fileName, progress: 0, status: "in-progress" }]);
    return id;
  };
  const endTransfer = (id: string, error?: unknown) =>
    setTransfers((list) =>
      list.map((x) =>
        x.id !== id ? x : error === undefined ? { ...x, status: "completed", progress: 100 } : { ...x, status: "error", error: getErrorMessage(error) },
      ),
    );
  const dropTransfer = (id: string) => setTransfers((list) => list.filter((x) => x.id !== id));

  // One transfer; true when it succeeded.
  const transfer = async (type: Transfer["type"], name: string, run: () => Promise<void>, failure: string): Promise<boolean> => {
    const id = startTransfer(type, name);
    try {
      await run();
      endTransfer(id);
      return true;
    } catch (error) {
      console.error(failure, error);
      endTransfer(id, error);
      toast.error(failure);
      return false;
    }
  };

  const downloadOne = async (path: string, name: string, isDir: boolean) => {
    if (!dataSource) return;
    const id = startTransfer("download", name);
    const chosen = isDir
      ? await openDialog({ title: t("fileBrowser.selectDestinationFolder"), directory: true })
      : await saveDialog({ title: t("fileBrowser.saveFile"), defaultPath: name });
    const destination = Array.isArray(chosen) ? chosen[0] : chosen;
    if (!destination) return dropTransfer(id);
    try {
      await (isDir ? dataSource.downloadFolder(path, destination) : dataSource.downloadFile(path, destination));
      endTransfer(id);
      toast.success(`${t("fileBrowser.downloaded")} ${name}`);
    } catch (error) {
      console.error("Download failed:", error);
      endTransfer(id, error);
      toast.error(`${t("fileBrowser.failedToDownload")} ${name}`);
    }
  };

  const downloadMany = async (nodes: TreeNode[]) => {
    if (!dataSource) return;
    const chosen = await openDialog({ title: t("fileBrowser.selectDestinationFolder"), directory: true });
    const folder = Array.isArray(chosen) ? chosen[0] : chosen;
    if (!folder) return;
    for (const n of nodes) {
      const dest = n.isDir ? folder : `${folder}/${n.name}`;
      await transfer(
        "download",
        n.name,
        () => (n.isDir ? dataSource.downloadFolder(n.path, dest) : dataSource.downloadFile(n.path, dest)),
        `${t("fileBrowser.failedToDownload")} ${n.name}`,
      );
    }
    toast.success(t("fileBrowser.downloadedCount", { count: nodes.length }));
  };

  const uploadFiles = async (folder: string) => {
    if (!dataSource) return;
    const chosen = await openDialog({ title: t("fileBrowser.selectFilesToUpload"), multiple: true });
    const paths = chosen === null ? [] : Array.isArray(chosen) ? chosen : [chosen];
    if (paths.length === 0) return;
    for (const local of paths) {
      const name = localName(local);
      const ok = await transfer("upload", name, () => dataSource.uploadFile(folder, local), `${t("fileBrowser.failedToUpload")} ${name}`);
      if (ok) toast.success(`${t("fileBrowser.uploaded")} ${name}`);
    }
    refreshFolder(folder);
  };

  const uploadFolder = async (folder: string) => {
    if (!dataSource) return;
    const chosen = await openDialog({ title: t("fileBrowser.selectFolderToUpload"), directory: true });
    const local = Array.isArray(chosen) ? chosen[0] : chosen;
    if (!local) return;
    const name = localName(local);
    const ok = await transfer("upload", name, () => dataSource.uploadFolder(folder, local), `${t("fileBrowser.failedToUploadFolder")} ${name}`);
    if (ok) toast.success(`${t("fileBrowser.uploadedFolder")} ${name}`);
    refreshFolder(folder);
  };

  const copyPaths = (paths: string[]) =>
    copyText(paths.join("\n")).then(
      () => toast.success(paths.length > 1 ? t("fileBrowser.pathsCopied") : t("fileBrowser.pathCopied")),
      () => {},
    );

  const askDelete = () => {
    const nodes = selectedNodes(rootsRef.current, selected);
    if (nodes.length > 0) setDeleting(nodes);
  };
  const confirmDelete = async () => {
    const nodes = deleting ?? [];
    setDeleting(null);
    if (!dataSource || nodes.length === 0) return;
    try {
      await dataSource.deleteFiles(nodes.map((n) => n.path));
      toast.success(t("fileBrowser.deletedCount", { count: nodes.length }));
      const gone = new Set(nodes.map((n) => n.path));
      setRoots((r) => removeNodes(r, gone));
      setSelected(new Set());
      setFocused(null);
    } catch (error) {
      console.error("Delete error:", error);
      toast.error(t("fileBrowser.failedToDelete"));
    }
  };

  const openPreview = (node: TreeNode) => {
    if (node.size > PREVIEW_LIMIT) {
      toast.error(t("fileBrowser.tooLargeToPreview"));
      return;
    }
    setPreview(node);
  };

  // --- drawing -------------------------------------------------------------------------

  if (!dataSource) {
    return <div className="flex h-full items-center justify-center text-muted-foreground">{emptyMessage}</div>;
  }

  const selectedList = selectedNodes(roots, selected);
  const many = selectedList.length > 1;
  const focusedNode = focused ? findNode(roots, focused) : undefined;
  const running = transfers.find((x) => x.status === "in-progress");
  const modKey = platform() === "macos" ? "⌘" : "Ctrl";
  const count = (text: string) => (many ? `${text} (${selectedList.length})` : text);

  const menu = () => {
    if (menuTarget.kind === "background") {
      return (
        <>
          <ContextMenuItem onSelect={() => void downloadOne(basePath, lastSegment(basePath), true)}>
            <Download className="size-4" /> {t("fileBrowser.download")}
          </ContextMenuItem>
          <ContextMenuItem onSelect={() => void uploadFiles(basePath)}>
            <Upload className="size-4" /> {t("fileBrowser.uploadFilesHere")}
          </ContextMenuItem>
          <ContextMenuItem onSelect={() => void uploadFolder(basePath)}>
            <Upload className="size-4" /> {t("fileBrowser.uploadFolderHere")}
          </ContextMenuItem>
          <ContextMenuItem onSelect={() => void loadRoot()}>{t("fileBrowser.refresh")}</ContextMenuItem>
          <ContextMenuItem onSelect={() => void copyPaths([basePath])}>{t("fileBrowser.copyPath")}</ContextMenuItem>
        </>
      );
    }
    const node = menuTarget.node;
    if (many) {
      return (
        <>
          <ContextMenuItem onSelect={() => void downloadMany(selectedList)}>{count(t("fileBrowser.download"))}</ContextMenuItem>
          <ContextMenuItem onSelect={() => void copyPaths(selectedList.map((n) => n.path))}>{count(t("fileBrowser.copyPath"))}</ContextMenuItem>
          <ContextMenuSeparator />
          <ContextMenuItem className="text-destructive" onSelect={askDelete}>
            {count(t("fileBrowser.delete"))}
          </ContextMenuItem>
        </>
      );
    }
    if (node.isDir) {
      return (
        <>
          <ContextMenuItem onSelect={() => void downloadOne(node.path, node.name, true)}>{t("fileBrowser.download")}</ContextMenuItem>
          <ContextMenuItem onSelect={() => void uploadFiles(node.path)}>{t("fileBrowser.uploadFilesHere")}</ContextMenuItem>
          <ContextMenuItem onSelect={() => void uploadFolder(node.path)}>{t("fileBrowser.uploadFolderHere")}</ContextMenuItem>
          <ContextMenuItem onSelect={() => refreshFolder(node.path)}>{t("fileBrowser.refresh")}</ContextMenuItem>
          <ContextMenuItem onSelect={() => void copyPaths([node.path])}>{t("fileBrowser.copyPath")}</ContextMenuItem>
          <ContextMenuSeparator />
          <ContextMenuItem className="text-destructive" onSelect={askDelete}>
            {t("fileBrowser.delete")}
          </ContextMenuItem>
        </>
      );
    }
    return (
      <>
        <ContextMenuItem disabled={previewKind(node.name) === "unsupported"} onSelect={() => openPreview(node)}>
          {t("fileBrowser.preview")}
        </ContextMenuItem>
        <ContextMenuItem onSelect={() => void downloadOne(node.path, node.name, false)}>{t("fileBrowser.download")}</ContextMenuItem>
        <ContextMenuItem onSelect={() => void copyPaths([node.path])}>{t("fileBrowser.copyPath")}</ContextMenuItem>
        <ContextMenuItem onSelect={() => setProperties(node)}>{t("fileBrowser.viewProperties")}</ContextMenuItem>
        <ContextMenuSeparator />
        <ContextMenuItem className="text-destructive" onSelect={askDelete}>
          {t("fileBrowser.delete")}
        </ContextMenuItem>
      </>
    );
  };

  const moreButton = (loaded: number, total: number, onClick: () => void, level: number, busy: boolean) => (
    <button
      type="button"
      className="flex h-full w-full items-center gap-1 text-xs text-primary hover:underline disabled:opacity-50"
      style={{ paddingLeft: 8 + level * 16 + 20 }}
      disabled={busy}
      onClick={onClick}
    >
      {busy && <LoaderCircle className="size-3 animate-spin" />}
      {t("fileBrowser.loadMore")} ({loaded}/{total})
    </button>
  );

  const renderRow = (row: TreeRow) => {
    if (row.kind === "more") {
      const p = row.parent;
      const real = findNode(roots, p.path) ?? p;
      return moreButton(real.loadedCount, real.total, () => void loadMoreFolder(real), p.level + 1, real.isLoading);
    }
    const n = row.node;
    const isSelected = selected.has(n.path);
    return (
      <div
        role="treeitem"
        aria-selected={isSelected}
        aria-expanded={n.isDir ? n.isExpanded : undefined}
        data-path={n.path}
        className={cn("flex h-full cursor-default select-none items-center gap-1 pr-2 text-sm hover:bg-muted/60", isSelected && "bg-primary/10")}
        style={{ paddingLeft: 8 + n.level * 16 }}
        onClick={(e) => select(n, e)}
        onDoubleClick={() => (n.isDir ? toggle(n) : previewKind(n.name) !== "unsupported" && openPreview(n))}
        onContextMenu={() => onRowMenu(n)}
      >
        {n.isDir ? (
          <button
            type="button"
            aria-label={n.isExpanded ? t("fileBrowser.collapse") : t("fileBrowser.expand")}
            className="flex size-4 items-center justify-center text-muted-foreground"
            onClick={(e) => {
              e.stopPropagation();
              toggle(n);
            }}
          >
            {n.isLoading ? <LoaderCircle className="size-3 animate-spin" /> : n.isExpanded ? <ChevronDown className="size-3.5" /> : <ChevronRight className="size-3.5" />}
          </button>
        ) : (
          <span className="size-4" />
        )}
        {n.isDir ? (
          n.isExpanded ? <FolderOpen className="size-4 shrink-0 text-amber-500" /> : <Folder className="size-4 shrink-0 text-amber-500" />
        ) : previewKind(n.name) === "text" || previewKind(n.name) === "markdown" ? (
          <FileText className="size-4 shrink-0 text-muted-foreground" />
        ) : (
          <File className="size-4 shrink-0 text-muted-foreground" />
        )}
        <span className="truncate">{n.name}</span>
        {n.symlink !== null && <span className="truncate text-xs text-muted-foreground">-&gt; {n.symlink}</span>}
        {!n.isDir && <span className="ml-auto shrink-0 pl-2 text-xs text-muted-foreground">{formatBytes(n.size)}</span>}
        {n.isError && (
          <span className="ml-2 flex shrink-0 items-center gap-1 text-xs text-destructive">
            <AlertCircle className="size-3.5" aria-label={t("fileBrowser.failedToLoad")} />
            <button
              type="button"
              className="underline"
              onClick={(e) => {
                e.stopPropagation();
                void loadFolder(n);
              }}
            >
              {t("fileBrowser.retry")}
            </button>
          </span>
        )}
      </div>
    );
  };

  const crumbs = crumbsOf(currentPath);
  const tree = (() => {
    if (!loadedOnce && rootLoading && roots.length === 0) return <div className="p-4 text-sm text-muted-foreground">{t("fileBrowser.loading")}</div>;
    if (rootError && roots.length === 0)
      return (
        <div className="flex flex-col items-center gap-2 p-6 text-sm">
          <span className="text-destructive">{t("fileBrowser.failedToLoad")}</span>
          <Button size="sm" variant="outline" onClick={() => void loadRoot()}>
            {t("fileBrowser.retry")}
          </Button>
        </div>
      );
    return (
      <VirtualList
        items={rows}
        rowHeight={ROW_HEIGHT}
        getKey={(r) => (r.kind === "node" ? r.node.path : `more:${r.parent.path}`)}
        renderRow={renderRow}
        footer={
          rootPaging.hasMore && !search.trim() ? (
            <div style={{ height: ROW_HEIGHT }}>{moreButton(roots.length, rootPaging.total, () => void loadMoreRoot(), 0, rootLoading)}</div>
          ) : null
        }
      />
    );
  })();

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="file-browser">
      <div className="flex items-center gap-2 border-b px-2 py-2">
        {onBack && (
          <Button size="icon" variant="ghost" aria-label={t("fileBrowser.back")} onClick={onBack}>
            <ArrowLeft className="size-4" />
          </Button>
        )}
        {title && <div className="shrink-0 font-semibold">{title}</div>}
        <nav aria-label={t("fileBrowser.path")} className="flex min-w-0 flex-1 items-center gap-0.5 overflow-hidden text-sm">
          {crumbs.map((c, i) => {
            const last = i === crumbs.length - 1;
            const hint = basePathHint && c.path === basePath;
            return (
              <span key={c.path} className="flex items-center gap-0.5">
                {i > 1 && <span className="text-muted-foreground">/</span>}
                {last ? (
                  <span className="truncate font-medium" aria-current="page">
                    {c.label}
                  </span>
                ) : (
                  <button
                    type="button"
                    className="truncate text-muted-foreground hover:text-foreground"
                    onClick={() => {
                      setCurrentPath(c.path);
                      if (c.path === basePath) void loadRoot();
                    }}
                  >
                    {c.label}
                  </button>
                )}
                {hint && (
                  <WithTooltip label={basePathHint}>
                    <Info className="size-3.5 text-muted-foreground" aria-label={basePathHint} />
                  </WithTooltip>
                )}
              </span>
            );
          })}
        </nav>
        <SearchBox value={search} onChange={setSearch} placeholder={t("fileBrowser.searchFiles")} className="w-56" />
        <Button size="icon" variant="ghost" aria-label={t("fileBrowser.refresh")} disabled={rootLoading} onClick={() => void loadRoot()}>
          <RefreshCw className={cn("size-4", rootLoading && "animate-spin")} />
        </Button>
      </div>
      <ContextMenu>
        <ContextMenuTrigger asChild>
          <div className="flex min-h-0 flex-1 flex-col" role="tree" aria-multiselectable onContextMenu={onBackgroundMenu}>
            {tree}
          </div>
        </ContextMenuTrigger>
        <ContextMenuContent>{menu()}</ContextMenuContent>
      </ContextMenu>
      <div className="flex h-7 shrink-0 items-center gap-3 border-t px-3 text-xs text-muted-foreground" data-testid="file-status">
        {running ? (
          <span className="flex min-w-0 items-center gap-1.5">
            {running.type === "download" ? <Download className="size-3.5" /> : <Upload className="size-3.5" />}
            <span>{t("fileBrowser.transferring")}</span>
            <span className="truncate">{running.fileName}</span>
            <span className="h-1.5 w-20 overflow-hidden rounded bg-muted">
              <span className="block h-full w-1/3 animate-pulse bg-primary" />
            </span>
          </span>
        ) : (
          <span>{t("fileBrowser.ready")}</span>
        )}
        <span className="ml-auto flex items-center gap-3">
          {selectedList.length > 1 && <span>{t("fileBrowser.itemsSelected", { count: selectedList.length })}</span>}
          {focusedNode ? (
            <>
              {!focusedNode.isDir && <span>{formatBytes(focusedNode.size)}</span>}
              <span className="font-mono">{focusedNode.permissions}</span>
              {focusedNode.symlink !== null && <span>→ {focusedNode.symlink}</span>}
            </>
          ) : (
            !running && (
              <>
                <span>{t("fileBrowser.rangeSelectHint")}</span>
                <span>{t("fileBrowser.multiSelectHint", { key: modKey })}</span>
              </>
            )
          )}
        </span>
      </div>
      <FilePropertiesDialog node={properties} onClose={() => setProperties(null)} />
      <DeleteFilesDialog nodes={deleting} onCancel={() => setDeleting(null)} onConfirm={() => void confirmDelete()} />
      {preview && (
        <Suspense fallback={null}>
          <FilePreviewDialog node={preview} dataSource={dataSource} onClose={() => setPreview(null)} />
        </Suspense>
      )}
    </div>
  );
}

export default FileBrowser;
