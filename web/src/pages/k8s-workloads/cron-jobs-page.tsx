// The CronJobs page ("/k8s/cron-job"): the cron jobs of the current namespace, live from the
// list feed, each with Suspend or Resume and Trigger (no confirmation, no notice on success);
// the name opens its detail.
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router";
import type { ColumnDef } from "@tanstack/react-table";
import { Clock } from "lucide-react";
import type { K8sCronJobInfo } from "../../commands/k8s/workloads";
import { ACTIONS_COLUMN_ID } from "../../components/data-table";
import { k8sDetailPath } from "../../components/k8s-paths";
import { StatusBadge } from "../../components/status-badge";
import { dash } from "../../lib/format";
import { ROUTES } from "../../lib/routes";
import { CronJobButtons } from "./cron-job-buttons";
import { WorkloadList } from "./workload-list";

export default function CronJobsPage() {
  const { t } = useTranslation("kubernetes");
  const columns = useMemo<ColumnDef<K8sCronJobInfo, any>[]>(
    () => [
      {
        id: "name",
        accessorKey: "name",
        header: t("workload.name"),
        size: 260,
        minSize: 120,
        cell: ({ row }) => (
          <Link className="font-medium hover:underline" to={k8sDetailPath(ROUTES.k8sCronJob, row.original.name, row.original.namespace)}>
            {row.original.name}
          </Link>
        ),
      },
      { id: "schedule", accessorKey: "schedule", header: t("cronJob.schedule"), size: 150, cell: ({ row }) => <span className="font-mono text-xs">{row.original.schedule}</span> },
      {
        id: "suspend",
        accessorFn: (c: K8sCronJobInfo) => String(c.suspend),
        header: t("cronJob.suspend"),
        size: 100,
        cell: ({ row }) => <StatusBadge label={String(row.original.suspend)} variant={row.original.suspend ? "secondary" : "outline"} />,
      },
      { id: "lastSchedule", accessorFn: (c: K8sCronJobInfo) => c.lastSchedule ?? "", header: t("cronJob.lastSchedule"), size: 220, cell: ({ row }) => dash(row.original.lastSchedule) },
      { id: "active", accessorKey: "active", header: t("cronJob.active"), size: 80 },
      {
        id: ACTIONS_COLUMN_ID,
        header: "",
        size: 200,
        enableSorting: false,
        enableResizing: false,
        cell: ({ row }) => <CronJobButtons cronJob={row.original} />,
      },
    ],
    [t],
  );
  return <WorkloadList kind="CronJob" title={t("cronJob.title")} columns={columns} emptyIcon={Clock} emptyText={t("cronJob.title")} />;
}
