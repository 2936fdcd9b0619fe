// The ReplicaSets page ("/k8s/replica-set"): the replica sets of the current namespace, live
// from the list feed, with their owners; a click on a row opens or closes its template's containers.
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import type { ColumnDef } from "@tanstack/react-table";
import { ChevronRight, Copy } from "lucide-react";
import type { K8sReplicaSetInfo } from "../../commands/k8s/workloads";
import { Badge } from "../../components/ui/badge";
import { dash } from "../../lib/format";
import { WorkloadList } from "./workload-list";
import { portText } from "./workload-rules";

function Containers({ set }: { set: K8sReplicaSetInfo }) {
  return (
    <div className="grid gap-1" data-testid="replica-set-containers">
      {set.podTemplate.containers.map((c) => (
        <div key={c.name} className="flex flex-wrap items-center gap-2 text-sm">
          <span className="font-medium">{c.name}</span>
          <Badge variant="secondary" className="font-mono">
            {c.image}
          </Badge>
          {c.ports.map((p, i) => (
            <Badge key={i} variant="outline">
              {portText(p)}
            </Badge>
          ))}
        </div>
      ))}
    </div>
  );
}

export default function ReplicaSetsPage() {
  const { t } = useTranslation("kubernetes");
  const columns = useMemo<ColumnDef<K8sReplicaSetInfo, any>[]>(
    () => [
      {
        id: "name",
        accessorKey: "name",
        header: t("workload.name"),
        size: 320,
        minSize: 120,
        cell: ({ row }) => (
          <span className="flex items-center gap-1 font-medium">
            {/* Turned while the row is open (the table marks the row). */}
            <ChevronRight className="size-4 shrink-0 transition-transform [tr[aria-expanded=true]_&]:rotate-90" />
            {row.original.name}
          </span>
        ),
      },
      { id: "desired", accessorKey: "desired", header: t("replicaSet.desired"), size: 90 },
      { id: "current", accessorKey: "current", header: t("replicaSet.current"), size: 90 },
      { id: "ready", accessorKey: "ready", header: t("workload.ready"), size: 90 },
      { id: "owner", accessorFn: (r: K8sReplicaSetInfo) => r.owner ?? "", header: t("replicaSet.owner"), size: 200, cell: ({ row }) => dash(row.original.owner) },
      { id: "age", accessorKey: "age", header: t("workload.age"), size: 80, enableSorting: false },
    ],
    [t],
  );
  return (
    <WorkloadList
      kind="ReplicaSet"
      title={t("replicaSet.title")}
      columns={columns}
      emptyIcon={Copy}
      emptyText={t("replicaSet.title")}
      renderExpanded={(set) => <Containers set={set} />}
    />
  );
}
