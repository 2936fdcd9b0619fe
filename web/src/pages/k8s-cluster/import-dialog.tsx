// Adopts one context of a kubeconfig file, then connects it.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { getErrorMessage } from "../../commands/errors";
import { k8sClusterCommands } from "../../commands/k8s/cluster";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { Input, Label } from "../../components/ui/inputs";
import { useAppStore } from "../../stores/app";
import { useSettingsStore } from "../../stores/settings-store";

export function ImportDialog({ open, onClose }: { open: boolean; onClose(): void }) {
  const { t } = useTranslation("kubernetes");
  const { t: tc } = useTranslation();
  const fetchK8sClusters = useAppStore.use.fetchK8sClusters();
  const connectK8sCluster = useAppStore.use.connectK8sCluster();
  const [context, setContext] = useState("");
  const [path, setPath] = useState("");
  const [busy, setBusy] = useState(false);

  async function submit() {
    const name = context.trim();
    if (!name) {
      toast.error(t("cluster.contextRequired"));
      return;
    }
    const file = path.trim() || null;
    const settings = useSettingsStore.getState();
    // A re-import of the same context and file keeps the id its settings are kept under.
    const known = settings.importedK8sClusters.find((c) => c.context.trim() === name && (c.kubeconfigPath ?? null) === file);
    setBusy(true);
    try {
      const record = await k8sClusterCommands.importKubeconfig(name, file);
      const id = known?.id ?? record.id;
      useSettingsStore.getState().upsertImportedK8sCluster({ ...record, id, kubeconfigPath: file });
      await fetchK8sClusters();
      await connectK8sCluster(id);
      toast.success(t("cluster.imported", { name }));
      setContext("");
      setPath("");
      onClose();
    } catch (error) {
      toast.error(t("cluster.failedToImport", { error: getErrorMessage(error) }));
    } finally {
      setBusy(false);
    }
  }

  return (
    <Dialog open={open} onOpenChange={(next) => !next && !busy && onClose()}>
      <DialogContent className="max-w-md" data-testid="import-dialog">
        <DialogHeader>
          <DialogTitle>{t("cluster.importTitle")}</DialogTitle>
          <DialogDescription>{t("cluster.importDescription")}</DialogDescription>
        </DialogHeader>
        <form
          id="import-kubeconfig-form"
          className="grid gap-3"
          onSubmit={(e) => {
            e.preventDefault();
            void submit();
          }}
        >
          <div className="grid gap-1.5">
            <Label htmlFor="import-context">{t("cluster.contextLabel")} *</Label>
            <Input id="import-context" placeholder={t("cluster.contextPlaceholder")} value={context} onChange={(e) => setContext(e.target.value)} />
          </div>
          <div className="grid gap-1.5">
            <Label htmlFor="import-path">{t("cluster.kubeconfigPath")}</Label>
            <Input id="import-path" placeholder={t("cluster.kubeconfigPathPlaceholder")} value={path} onChange={(e) => setPath(e.target.value)} />
          </div>
        </form>
        <DialogFooter>
          <Button variant="outline" disabled={busy} onClick={onClose}>
            {tc("common.cancel")}
          </Button>
          <Button type="submit" form="import-kubeconfig-form" disabled={busy}>
            {busy ? t("cluster.connecting") : t("cluster.connect")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
