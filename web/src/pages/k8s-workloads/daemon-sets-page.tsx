// The DaemonSets page ("/k8s/daemon-set"): the daemon sets of the current namespace, live from
// the list feed, each with Restart; a click on a row opens its detail.
import { useCallback, useMemo } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import type { ColumnDef } from "@tanstack/react-table";
import { Cpu, RotateCw } from "lucide-react";
import type { K8sDaemonSetInfo } from "../../commands/k8s/workloads";
import { ACTIONS_COLUMN_ID } from "../../components/data-table";
import { k8sDetailPath } from "../../components/k8s-paths";
import { Button } from "../../components/ui/button";
import { dash } from "../../lib/format";
import { ROUTES } from "../../lib/routes";
import { useAppStore } from "../../stores/app";
import { withNotice } from "./workload-actions";
import { WorkloadList } from "./workload-list";

export default function DaemonSetsPage() {
  const { t } = useTranslation("kubernetes");
  const navigate = useNavigate();
  const columns = useMemo<ColumnDef<K8sDaemonSetInfo, any>[]>(
    () => [
      { id: "name", accessorKey: "name", header: t("daemonSet.name"), size: 260, minSize: 120, cell: ({ row }) => <span className="font-medium">{row.original.name}</span> },
      { id: "desired", accessorKey: "desired", header: t("daemonSet.desired"), size: 90 },
      { id: "current", accessorKey: "current", header: t("daemonSet.current"), size: 90 },
      { id: "ready", accessorKey: "ready", header: t("daemonSet.ready"), size: 90 },
      {
        id: "nodeSelector",
        accessorFn: (d: K8sDaemonSetInfo) => d.nodeSelector ?? "",
        header: t("daemonSet.nodeSelector"),
        size: 240,
        cell: ({ row }) => <span className="font-mono text-xs">{dash(row.original.nodeSelector)}</span>,
      },
      { id: "age", accessorKey: "age", header: t("daemonSet.age"), size: 80, enableSorting: false },
      {
        id: ACTIONS_COLUMN_ID,
        header: "",
        size: 110,
        enableSorting: false,
        enableResizing: false,
        cell: ({ row }) => (
          <Button
            variant="ghost"
            size="sm"
            onClick={() => void withNotice(t, "daemonSet.restartFailed", () => useAppStore.getState().restartDaemonSet(row.original.namespace, row.original.name))}
          >
            <RotateCw />
            {t("daemonSet.restart")}
          </Button>
        ),
      },
    ],
    [t],
  );
  const open = useCallback((d: K8sDaemonSetInfo) => navigate(k8sDetailPath(ROUTES.k8sDaemonSet, d.name, d.namespace)), [navigate]);
  return <WorkloadList kind="DaemonSet" title={t("daemonSet.title")} columns={columns} emptyIcon={Cpu} emptyText={t("daemonSet.title")} onRowClick={open} />;
}
