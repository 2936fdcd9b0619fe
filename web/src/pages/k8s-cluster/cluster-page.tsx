// The clusters: k3d clusters and imported contexts, with start, stop, connect and delete.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Trash2 } from "lucide-react";
import { toast } from "sonner";
import { getErrorMessage } from "../../commands/errors";
import { k8sClusterCommands, type K8sClusterInfo } from "../../commands/k8s/cluster";
import { PageContainer } from "../../components/page-container";
import {
  AlertDialog,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from "../../components/ui/alert-dialog";
import { Badge } from "../../components/ui/badge";
import { Button } from "../../components/ui/button";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "../../components/ui/table";
import { useAppStore } from "../../stores/app";
import { useSettingsStore } from "../../stores/settings-store";
import { statusStyle } from "./cluster-texts";
import { CreateClusterDialog } from "./create-cluster-dialog";
import { ImportDialog } from "./import-dialog";
import { K3dPanel } from "./k3d-panel";

export default function ClusterPage() {
  const { t } = useTranslation("kubernetes");
  const { t: tc } = useTranslation();
  const clusters = useAppStore.use.k8sClusters();
  const fetchK8sClusters = useAppStore.use.fetchK8sClusters();
  const connectK8sCluster = useAppStore.use.connectK8sCluster();
  const checkK3dStatus = useAppStore.use.checkK3dStatus();
  const checkK3dUpdate = useAppStore.use.checkK3dUpdate();
  const k3dStatus = useAppStore.use.k3dStatus();
  const createOpen = useAppStore.use.k8sClusterCreateDialogOpen();
  const setCreateOpen = useAppStore.use.setK8sClusterCreateDialogOpen();
  const [importOpen, setImportOpen] = useState(false);
  const [busy, setBusy] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<K8sClusterInfo | null>(null);

  useEffect(() => {
    void fetchK8sClusters();
    void checkK3dStatus();
  }, [fetchK8sClusters, checkK3dStatus]);

  const k3dUsable = k3dStatus?.type === "installed" || k3dStatus?.type === "versionTooOld";
  useEffect(() => {
    if (k3dUsable) void checkK3dUpdate();
  }, [k3dUsable, checkK3dUpdate]);

  async function rowAction(cluster: K8sClusterInfo, run: () => Promise<unknown>, failure: string, success?: string) {
    setBusy(cluster.id);
    try {
      await run();
      if (success) toast.success(success);
    } catch (error) {
      toast.error(t(failure, { error: getErrorMessage(error) }));
    } finally {
      setBusy(null);
    }
  }

  const startOrStop = (c: K8sClusterInfo) =>
    statusStyle(c.status) === "running"
      ? rowAction(c, async () => (await k8sClusterCommands.stopCluster(c.name), await fetchK8sClusters()), "cluster.failedToStop")
      : rowAction(c, async () => (await k8sClusterCommands.startCluster(c.name), await fetchK8sClusters()), "cluster.failedToStart");

  async function confirmDelete() {
    const c = deleting;
    if (!c) return;
    setBusy(c.id);
    try {
      if (c.clusterType === "k3d") await k8sClusterCommands.deleteCluster(c.name);
      else useSettingsStore.getState().removeImportedK8sCluster(c.id);
      if (useAppStore.getState().currentK8sClusterId === c.id) {
        useAppStore.getState().setCurrentK8sClusterId(null);
        useAppStore.getState().setCurrentMode("docker");
      }
      toast.success(t("cluster.deleted", { name: c.name }));
      await fetchK8sClusters();
    } catch (error) {
      toast.error(t("cluster.failedToDelete", { error: getErrorMessage(error) }));
    } finally {
      setBusy(null);
      setDeleting(null);
    }
  }

  return (
    <PageContainer className="gap-4">
      <div className="flex flex-wrap items-center gap-3 pt-2">
        <h1 className="text-lg font-semibold">{t("cluster.title")}</h1>
        <K3dPanel />
        <div className="ml-auto flex gap-2">
          <Button disabled={!k3dUsable} onClick={() => setCreateOpen(true)}>
            {t("cluster.createK3d")}
          </Button>
          <Button variant="outline" onClick={() => setImportOpen(true)}>
            {t("cluster.connectExisting")}
          </Button>
        </div>
      </div>
      <div className="min-h-0 flex-1 overflow-auto rounded-md border">
        <Table>
          <TableHeader className="sticky top-0 bg-background">
            <TableRow>
              <TableHead>{t("cluster.name")}</TableHead>
              <TableHead>{t("cluster.type")}</TableHead>
              <TableHead>{t("cluster.status")}</TableHead>
              <TableHead>{t("cluster.context")}</TableHead>
              <TableHead className="text-right">{t("cluster.actions")}</TableHead>
            </TableRow>
          </TableHeader>
          <TableBody>
            {clusters.length === 0 ? (
              <TableRow>
                <TableCell colSpan={5} className="text-center text-muted-foreground">
                  {t("cluster.noClusters")}
                </TableCell>
              </TableRow>
            ) : (
              clusters.map((c) => {
                const style = statusStyle(c.status);
                const rowBusy = busy === c.id;
                return (
                  <TableRow key={c.id} data-testid={`cluster-row-${c.id}`}>
                    <TableCell className="font-medium">{c.name}</TableCell>
                    <TableCell>
                      <Badge variant="outline">{c.clusterType}</Badge>
                    </TableCell>
                    <TableCell>
                      <Badge variant={style === "running" ? "default" : style === "stopped" ? "outline" : "secondary"}>{c.status}</Badge>
                    </TableCell>
                    <TableCell className="font-mono text-xs">{c.context}</TableCell>
                    <TableCell className="text-right">
                      <div className="flex justify-end gap-1">
                        {c.clusterType === "k3d" && (
                          <Button size="sm" variant="outline" disabled={rowBusy} onClick={() => void startOrStop(c)}>
                            {style === "running" ? t("cluster.stop") : t("cluster.start")}
                          </Button>
                        )}
                        <Button
                          size="sm"
                          variant="outline"
                          disabled={rowBusy}
                          onClick={() => void rowAction(c, () => connectK8sCluster(c.id), "cluster.failedToConnect", t("cluster.connect"))}
                        >
                          {t("cluster.connect")}
                        </Button>
                        <Button size="sm" variant="ghost" aria-label={t("cluster.delete")} disabled={rowBusy} onClick={() => setDeleting(c)}>
                          <Trash2 className="size-4" />
                        </Button>
                      </div>
                    </TableCell>
                  </TableRow>
                );
              })
            )}
          </TableBody>
        </Table>
      </div>
      <CreateClusterDialog open={createOpen} onClose={() => setCreateOpen(false)} onCreated={() => void fetchK8sClusters()} />
      <ImportDialog open={importOpen} onClose={() => setImportOpen(false)} />
      <AlertDialog open={!!deleting} onOpenChange={(open) => !open && setDeleting(null)}>
        <AlertDialogContent>
          <AlertDialogHeader>
            <AlertDialogTitle>{t("cluster.delete")}</AlertDialogTitle>
            <AlertDialogDescription>{t("cluster.deleteConfirm", { name: deleting?.name ?? "" })}</AlertDialogDescription>
          </AlertDialogHeader>
          <AlertDialogFooter>
            <AlertDialogCancel>{tc("common.cancel")}</AlertDialogCancel>
            <Button variant="destructive" disabled={!!deleting && busy === deleting.id} onClick={() => void confirmDelete()}>
              {deleting && busy === deleting.id ? tc("common.removing") : tc("common.delete")}
            </Button>
          </AlertDialogFooter>
        </AlertDialogContent>
      </AlertDialog>
    </PageContainer>
  );
}
