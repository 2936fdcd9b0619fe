// The loaded part of a file tree and the rules the browser applies to it: paths, the rows
// shown, search, range selection and removal. Nodes are replaced, never changed in place.
import type { FileEntry } from "../../commands/files";

export interface TreeNode {
  /** The entry's full path; it is its identity too. */
  path: string;
  name: string;
  isDir: boolean;
  size: number;
  permissions: string;
  symlink: string | null;
  level: number;
  isExpanded: boolean;
  isLoading: boolean;
  isError: boolean;
  children: TreeNode[];
  hasMore: boolean;
  loadedCount: number;
  total: number;
}

/** The path of an entry named `name` inside the folder `parent`. */
export function childPath(parent: string, name: string): string {
  return parent === "/" ? `/${name}` : `${parent}/${name}`;
}

export function nodesOf(entries: FileEntry[], parent: string, level: number): TreeNode[] {
  return entries.map((e) => ({
    path: childPath(parent, e.name),
    name: e.name,
    isDir: e.is_dir,
    size: e.size,
    permissions: e.permissions,
    symlink: e.symlink,
    level,
    isExpanded: false,
    isLoading: false,
    isError: false,
    children: [],
    hasMore: false,
    loadedCount: 0,
    total: 0,
  }));
}

/** The tree with the node at `path` replaced by what `change` makes of it. */
export function updateNode(nodes: TreeNode[], path: string, change: (node: TreeNode) => TreeNode): TreeNode[] {
  let changed = false;
  const next = nodes.map((n) => {
    if (n.path === path) {
      changed = true;
      return change(n);
    }
    if (n.children.length > 0 && path.startsWith(`${n.path}/`)) {
      const children = updateNode(n.children, path, change);
      if (children !== n.children) {
        changed = true;
        return { ...n, children };
      }
    }
    return n;
  });
  return changed ? next : nodes;
}

export function findNode(nodes: TreeNode[], path: string): TreeNode | undefined {
  for (const n of nodes) {
    if (n.path === path) return n;
    if (path.startsWith(`${n.path}/`)) {
      const found = findNode(n.children, path);
      if (found) return found;
    }
  }
  return undefined;
}

/** A row of the tree as drawn, and whether it stands for a "Load more" button instead. */
export type TreeRow = { kind: "node"; node: TreeNode } | { kind: "more"; parent: TreeNode };

/** The rows in the order they are shown: expanded folders open, their "Load more" after their children. */
export function visibleRows(nodes: TreeNode[], searching: boolean, out: TreeRow[] = []): TreeRow[] {
  for (const n of nodes) {
    out.push({ kind: "node", node: n });
    if (n.isDir && n.isExpanded) {
      visibleRows(n.children, searching, out);
      if (n.hasMore && !searching) out.push({ kind: "more", parent: n });
    }
  }
  return out;
}

/**
 * The loaded nodes that match the search text (case ignored) and the folders that hold a match;
 * a folder with matches below it is shown expanded with only those. An empty text keeps all.
 */
export function filterTree(nodes: TreeNode[], text: string): TreeNode[] {
  const needle = text.trim().toLowerCase();
  if (!needle) return nodes;
  const keep = (list: TreeNode[]): TreeNode[] => {
    const out: TreeNode[] = [];
    for (const n of list) {
      const children = keep(n.children);
      if (children.length > 0) out.push({ ...n, children, isExpanded: true });
      else if (n.name.toLowerCase().includes(needle)) out.push({ ...n, children: [], isExpanded: false });
    }
    return out;
  };
  return keep(nodes);
}

/** The paths from `anchor` to `target`, both included, in the order of the rows shown. */
export function rangeBetween(rows: TreeRow[], anchor: string, target: string): string[] {
  const paths = rows.flatMap((r) => (r.kind === "node" ? [r.node.path] : []));
  const a = paths.indexOf(anchor);
  const b = paths.indexOf(target);
  if (a < 0 || b < 0) return [target];
  return paths.slice(Math.min(a, b), Math.max(a, b) + 1);
}

/** Every loaded node whose path is selected, folders and what they hold alike, in tree order. */
export function selectedNodes(nodes: TreeNode[], selected: ReadonlySet<string>, out: TreeNode[] = []): TreeNode[] {
  for (const n of nodes) {
    if (selected.has(n.path)) out.push(n);
    selectedNodes(n.children, selected, out);
  }
  return out;
}

/** The tree without the nodes at `paths` (and so without what they held). */
export function removeNodes(nodes: TreeNode[], paths: ReadonlySet<string>): TreeNode[] {
  return nodes
    .filter((n) => !paths.has(n.path))
    .map((n) => {
      if (n.children.length === 0) return n;
      const children = removeNodes(n.children, paths);
      if (children === n.children) return n;
      const gone = n.children.length - children.length;
      return { ...n, children, loadedCount: Math.max(0, n.loadedCount - gone), total: Math.max(0, n.total - gone) };
    });
}

/** The crumbs of a path: "/" and one per segment, each with the path it leads to. */
export function crumbsOf(path: string): { label: string; path: string }[] {
  const out = [{ label: "/", path: "/" }];
  let at = "";
  for (const segment of path.split("/").filter(Boolean)) {
    at += `/${segment}`;
    out.push({ label: segment, path: at });
  }
  return out;
}

/** The text after the last "/" or backslash of a local path, whichever comes later. */
export function localName(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut >= 0 ? path.slice(cut + 1) : path;
}

/** The last segment of a container path, "root" for "/". */
export function lastSegment(path: string): string {
  const parts = path.split("/").filter(Boolean);
  return parts.length > 0 ? parts[parts.length - 1] : "root";
}
