// The Jobs page ("/k8s/job"): the jobs of the current namespace, live from the list feed, with
// their completions, duration and status; the name opens the job's detail, Delete asks first.
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router";
import type { ColumnDef } from "@tanstack/react-table";
import { Play, Trash2 } from "lucide-react";
import type { K8sJobInfo } from "../../commands/k8s/workloads";
import { ACTIONS_COLUMN_ID } from "../../components/data-table";
import { k8sDetailPath } from "../../components/k8s-paths";
import { jobStateVariant, StatusBadge } from "../../components/status-badge";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { dash } from "../../lib/format";
import { ROUTES } from "../../lib/routes";
import { useAppStore } from "../../stores/app";
import { withNotice } from "./workload-actions";
import { WorkloadList } from "./workload-list";

function DeleteJobDialog({ job, onClose }: { job: K8sJobInfo | null; onClose(): void }) {
  const { t } = useTranslation("kubernetes");
  const [busy, setBusy] = useState(false);
  async function confirm() {
    if (!job) return;
    setBusy(true);
    // A failure keeps the dialog open with the notice.
    const done = await withNotice(t, "job.deleteFailed", () => useAppStore.getState().deleteJob(job.namespace, job.name));
    setBusy(false);
    if (done) onClose();
  }
  return (
    <Dialog open={!!job} onOpenChange={(open) => !open && onClose()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{t("job.delete")}</DialogTitle>
          <DialogDescription>{t("job.deleteConfirm", { name: job?.name ?? "" })}</DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>
            {t("workload.cancel")}
          </Button>
          <Button variant="destructive" disabled={busy} onClick={() => void confirm()}>
            {t("job.delete")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

export default function JobsPage() {
  const { t } = useTranslation("kubernetes");
  const [deleting, setDeleting] = useState<K8sJobInfo | null>(null);
  const columns = useMemo<ColumnDef<K8sJobInfo, any>[]>(
    () => [
      {
        id: "name",
        accessorKey: "name",
        header: t("workload.name"),
        size: 280,
        minSize: 120,
        cell: ({ row }) => (
          <Link className="font-medium hover:underline" to={k8sDetailPath(ROUTES.k8sJob, row.original.name, row.original.namespace)}>
            {row.original.name}
          </Link>
        ),
      },
      { id: "completions", accessorKey: "completions", header: t("job.completions"), size: 110, enableSorting: false },
      { id: "duration", accessorFn: (j: K8sJobInfo) => j.duration ?? "", header: t("job.duration"), size: 100, cell: ({ row }) => dash(row.original.duration) },
      {
        id: "status",
        accessorKey: "status",
        header: t("workload.status"),
        size: 130,
        cell: ({ row }) => <StatusBadge label={row.original.status} variant={jobStateVariant(row.original.status)} />,
      },
      { id: "age", accessorKey: "age", header: t("job.age"), size: 80, enableSorting: false },
      {
        id: ACTIONS_COLUMN_ID,
        header: "",
        size: 110,
        enableSorting: false,
        enableResizing: false,
        cell: ({ row }) => (
          <Button variant="ghost" size="sm" className="text-destructive" onClick={() => setDeleting(row.original)}>
            <Trash2 />
            {t("job.delete")}
          </Button>
        ),
      },
    ],
    [t],
  );
  return (
    <WorkloadList kind="Job" title={t("job.title")} columns={columns} emptyIcon={Play} emptyText={t("job.title")}>
      <DeleteJobDialog job={deleting} onClose={() => setDeleting(null)} />
    </WorkloadList>
  );
}
