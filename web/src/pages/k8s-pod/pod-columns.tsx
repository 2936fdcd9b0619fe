// The columns of the pod table.
import type { ColumnDef } from "@tanstack/react-table";
import type { TFunction } from "i18next";
import { tableLink } from "../../components/table-link";
import type { K8sPodInfo } from "../../commands/k8s/workloads";
import { ACTIONS_COLUMN_ID } from "../../components/data-table";
import { containerStateVariant, StatusBadge } from "../../components/status-badge";
import { dash } from "../../lib/format";
import { ROUTES } from "../../lib/routes";
import { PodToolButtons } from "./pod-actions";

export const podDetailPath = (name: string, namespace: string) =>
  `${ROUTES.k8sPodDetail}?${new URLSearchParams({ name, namespace }).toString()}`;

const text = (value: (p: K8sPodInfo) => string | null) => (p: K8sPodInfo) => value(p) ?? "";

export function podColumns(t: TFunction<"kubernetes">): ColumnDef<K8sPodInfo, any>[] {
  return [
    {
      id: "name",
      accessorFn: text((p) => p.name),
      header: t("podPage.column.name"),
      size: 260,
      minSize: 120,
      meta: { stateless: true },
      cell: ({ row }) => tableLink(podDetailPath(row.original.name, row.original.namespace), row.original.name, "font-medium hover:underline"),
    },
    {
      id: "status",
      accessorFn: text((p) => p.status),
      header: t("podPage.column.status"),
      size: 120,
      minSize: 80,
      cell: ({ row }) => <StatusBadge label={row.original.status} variant={containerStateVariant(row.original.status)} />,
    },
    { id: "ready", accessorFn: text((p) => p.ready), header: t("podPage.column.ready"), size: 80, minSize: 60, enableSorting: false },
    { id: "restarts", accessorFn: (p: K8sPodInfo) => p.restarts, header: t("podPage.column.restarts"), size: 90, minSize: 60 },
    { id: "age", accessorFn: text((p) => p.age), header: t("podPage.column.age"), size: 80, minSize: 60, enableSorting: false },
    {
      id: "ip",
      accessorFn: text((p) => p.ip),
      header: t("podPage.column.ip"),
      size: 130,
      minSize: 80,
      meta: { stateless: true },
      cell: ({ row }) => <span className="font-mono text-xs">{dash(row.original.ip)}</span>,
    },
    { id: "node", accessorFn: text((p) => p.node), header: t("podPage.column.node"), size: 160, minSize: 80, meta: { stateless: true }, cell: ({ row }) => dash(row.original.node) },
    {
      id: ACTIONS_COLUMN_ID,
      header: t("podPage.column.actions"),
      size: 130,
      minSize: 120,
      enableSorting: false,
      enableResizing: false,
      cell: ({ row }) => <PodToolButtons pod={row.original} withDelete />,
    },
  ];
}
