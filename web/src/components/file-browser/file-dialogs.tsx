// The file browser's small dialogs: a node's properties and the delete confirmation.
import { useTranslation } from "react-i18next";
import { File, Folder } from "lucide-react";
import { formatBytes } from "../../lib/format";
import {
  AlertDialog,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from "../ui/alert-dialog";
import { buttonVariants } from "../ui/button";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "../ui/dialog";
import type { TreeNode } from "./file-tree";

const NodeIcon = ({ node }: { node: TreeNode }) =>
  node.isDir ? <Folder className="size-4 shrink-0 text-amber-500" /> : <File className="size-4 shrink-0 text-muted-foreground" />;

export function FilePropertiesDialog({ node, onClose }: { node: TreeNode | null; onClose(): void }) {
  const { t } = useTranslation();
  const rows: [string, string][] = [];
  if (node) {
    rows.push([t("fileBrowser.type"), node.isDir ? t("fileBrowser.folder") : t("fileBrowser.file")]);
    rows.push([t("fileBrowser.pathLabel"), node.path]);
    if (!node.isDir) rows.push([t("fileBrowser.size"), formatBytes(node.size)]);
    if (node.permissions) rows.push([t("fileBrowser.permissions"), node.permissions]);
    if (node.symlink !== null) rows.push([t("fileBrowser.linkTarget"), node.symlink]);
  }
  return (
    <Dialog open={node !== null} onOpenChange={(open) => !open && onClose()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            {node && <NodeIcon node={node} />}
            <span className="truncate">{node?.name}</span>
          </DialogTitle>
          <DialogDescription className="sr-only">{t("fileBrowser.viewProperties")}</DialogDescription>
        </DialogHeader>
        <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-2 text-sm">
          {rows.map(([label, value]) => (
            <div key={label} className="contents">
              <dt className="text-muted-foreground">{label}</dt>
              <dd className="break-all font-mono text-xs leading-5">{value}</dd>
            </div>
          ))}
        </dl>
      </DialogContent>
    </Dialog>
  );
}

export function DeleteFilesDialog({ nodes, onCancel, onConfirm }: { nodes: TreeNode[] | null; onCancel(): void; onConfirm(): void }) {
  const { t } = useTranslation();
  return (
    <AlertDialog open={nodes !== null} onOpenChange={(open) => !open && onCancel()}>
      <AlertDialogContent>
        <AlertDialogHeader>
          <AlertDialogTitle>{t("fileBrowser.deleteTitle", { count: nodes?.length ?? 0 })}</AlertDialogTitle>
          <AlertDialogDescription className="sr-only">{t("fileBrowser.deleteTitle", { count: nodes?.length ?? 0 })}</AlertDialogDescription>
        </AlertDialogHeader>
        <ul className="max-h-64 overflow-y-auto text-sm" data-testid="delete-list">
          {(nodes ?? []).map((n) => (
            <li key={n.path} className="flex items-center gap-2 py-0.5">
              <NodeIcon node={n} />
              <span className="truncate">{n.name}</span>
              {n.isDir && <span className="text-xs text-muted-foreground">({t("fileBrowser.andAllContents")})</span>}
            </li>
          ))}
        </ul>
        <AlertDialogFooter>
          <AlertDialogCancel>{t("fileBrowser.cancel")}</AlertDialogCancel>
          <button type="button" className={buttonVariants({ variant: "destructive" })} onClick={onConfirm}>
            {t("fileBrowser.delete")}
          </button>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
