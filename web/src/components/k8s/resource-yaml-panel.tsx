// The YAML of one Kubernetes object: view, edit, apply (forced after a field conflict),
// copy and download.
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Check, Copy, Download, LoaderCircle, Pencil } from "lucide-react";
import { toast } from "sonner";
import { getErrorMessage } from "../../commands/errors";
import { k8sYamlCommands } from "../../commands/k8s/cluster-tools";
import { copyText } from "../../lib/clipboard";
import { cn } from "../../lib/utils";
import { YamlViewer } from "../code/code-editor";
import { Button } from "../ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../ui/dialog";
import { summarizeYamlChanges } from "./yaml-changes";

export interface ResourceYamlPanelProps {
  /** The cluster the object is read from and applied to; without one the panel shows its empty message. */
  clusterId: string | null;
  resourceType: string;
  apiVersion: string;
  name?: string;
  namespace?: string | null;
  canEdit?: boolean;
  emptyMessage?: string;
  onApplied?(): void;
  className?: string;
}

function download(name: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: "text/yaml;charset=utf-8" }));
  const a = document.createElement("a");
  a.href = url;
  a.download = `${name}.yaml`;
  a.click();
  URL.revokeObjectURL(url);
}

export function ResourceYamlPanel({
  clusterId,
  resourceType,
  apiVersion,
  name,
  namespace = null,
  canEdit = true,
  emptyMessage = "Select a resource to view its YAML.",
  onApplied,
  className,
}: ResourceYamlPanelProps) {
  const { t } = useTranslation("kubernetes");
  const [loaded, setLoaded] = useState("");
  const [text, setText] = useState("");
  const [loading, setLoading] = useState(false);
  const [editing, setEditing] = useState(false);
  const [applying, setApplying] = useState(false);
  const [dialog, setDialog] = useState<"confirm" | "force" | null>(null);

  const load = useCallback(async () => {
    if (!clusterId || !name) return;
    setLoading(true);
    try {
      const yaml = await k8sYamlCommands.getResourceYaml(clusterId, namespace ?? null, resourceType, apiVersion, name);
      setLoaded(yaml);
      setText(yaml);
    } catch (error) {
      toast.error(`Failed to load YAML: ${getErrorMessage(error)}`);
    } finally {
      setLoading(false);
    }
  }, [clusterId, namespace, resourceType, apiVersion, name]);

  useEffect(() => {
    setEditing(false);
    void load();
  }, [load]);

  if (!clusterId || !name) {
    return (
      <div className={cn("flex min-h-80 items-center justify-center rounded-lg border border-dashed text-sm text-muted-foreground", className)}>
        {emptyMessage}
      </div>
    );
  }

  async function apply(force: boolean) {
    if (!clusterId) return;
    setApplying(true);
    try {
      const result = await k8sYamlCommands.applyResourceYaml(clusterId, text, force);
      if (result.success) {
        toast.success(result.message);
        setDialog(null);
        setEditing(false);
        await load();
        onApplied?.();
      } else if (result.conflict) {
        setDialog("force");
      } else {
        toast.error(result.message);
      }
    } catch (error) {
      toast.error(`Failed to apply YAML: ${getErrorMessage(error)}`);
    } finally {
      setApplying(false);
    }
  }

  const changes = dialog === "confirm" ? summarizeYamlChanges(loaded, text) : [];

  return (
    <div className={cn("flex min-h-0 flex-1 flex-col gap-2", className)}>
      <div className="flex items-center justify-end gap-2">
        {editing ? (
          <>
            <Button size="sm" disabled={applying} onClick={() => setDialog("confirm")}>
              {applying ? <LoaderCircle className="animate-spin" /> : <Check />} {t("common.apply")}
            </Button>
            <Button
              size="sm"
              variant="outline"
              disabled={applying}
              onClick={() => {
                setText(loaded);
                setEditing(false);
              }}
            >
              {t("common.cancel")}
            </Button>
          </>
        ) : (
          <>
            {canEdit && (
              <Button size="sm" variant="outline" onClick={() => setEditing(true)}>
                <Pencil /> Edit
              </Button>
            )}
            <Button
              size="sm"
              variant="outline"
              onClick={() => copyText(text).then(() => toast.success("Copied YAML"), (e) => toast.error(`Failed to copy YAML: ${getErrorMessage(e)}`))}
            >
              <Copy /> Copy
            </Button>
            <Button size="sm" variant="outline" onClick={() => download(name ?? resourceType, text)}>
              <Download /> Download
            </Button>
          </>
        )}
      </div>
      {loading && !loaded ? (
        <div className="flex flex-1 items-center justify-center text-sm text-muted-foreground">{t("yaml.loading")}</div>
      ) : (
        <YamlViewer value={text} onChange={setText} editable={editing} />
      )}
      <Dialog open={dialog === "confirm"} onOpenChange={(open) => !open && setDialog(null)}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>Apply YAML changes?</DialogTitle>
            <DialogDescription>The following fields changed and will be applied to the cluster.</DialogDescription>
          </DialogHeader>
          <ul className="rounded-md border bg-muted/40 p-2 font-mono text-xs">
            {changes.map((path) => (
              <li key={path}>{path}</li>
            ))}
          </ul>
          <DialogFooter>
            <Button variant="outline" onClick={() => setDialog(null)}>
              {t("common.cancel")}
            </Button>
            <Button disabled={applying || text === loaded} onClick={() => void apply(false)}>
              {t("common.apply")}
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
      <Dialog open={dialog === "force"} onOpenChange={(open) => !open && setDialog(null)}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>Force apply YAML changes?</DialogTitle>
            <DialogDescription>Server-side apply reported a field conflict. You can force apply to override it.</DialogDescription>
          </DialogHeader>
          <DialogFooter>
            <Button variant="outline" onClick={() => setDialog(null)}>
              {t("common.cancel")}
            </Button>
            <Button variant="destructive" disabled={applying} onClick={() => void apply(true)}>
              Force Apply
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </div>
  );
}
