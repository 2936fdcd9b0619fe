// The frame of the workload list pages: the kind's rows live from the list feed (its view,
// the record the list command answers), the ages drawn redrawn every minute, the refresh
// button that lists afresh, and the hint to connect a cluster while none is chosen.
import { useMemo, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { ColumnDef } from "@tanstack/react-table";
import type { LucideIcon } from "lucide-react";
import { DataTable } from "../../components/data-table";
import { PageContainer } from "../../components/page-container";
import { RefreshButton } from "../../components/refresh-button";
import { withLiveAge } from "../k8s-shared/live-age";
import { useAppStore } from "../../stores/app";
import { findKind } from "../../stores/app/k8s/kinds";
import { restartListFeed, useK8sListFeed } from "../../stores/app/k8s/list-feed";
import { useK8sRecords, type ListKey } from "../../stores/app/k8s/object-cache";
import { WORKLOAD_VIEWS, type WorkloadKind } from "../../stores/app/k8s/workloads";
import { useStoredColumnSizing } from "../../stores/column-sizing";

export interface WorkloadRow {
  name: string;
  namespace: string;
  age: string;
}

export const rowId = (r: WorkloadRow) => `${r.namespace}/${r.name}`;

export interface WorkloadListProps<R extends WorkloadRow> {
  kind: WorkloadKind;
  title: string;
  columns: ColumnDef<R, any>[];
  emptyIcon: LucideIcon;
  emptyText: string;
  canExpand?(row: R): boolean;
  renderExpanded?(row: R): ReactNode;
  onRowClick?(row: R): void;
  /** What the page mounts beside the table (its dialogs). */
  children?: ReactNode;
}

function Rows<R extends WorkloadRow>({ listKey, ...p }: WorkloadListProps<R> & { listKey: ListKey }) {
  const data = useK8sRecords<R>(listKey);
  const columns = useMemo(() => withLiveAge(p.columns), [p.columns]);
  const sizing = useStoredColumnSizing(`k8s${p.kind}`);
  return (
    <>
      <div className="flex flex-wrap items-center justify-between gap-3 pb-3">
        <h1 className="text-xl font-semibold tracking-tight">{p.title}</h1>
        <RefreshButton onRefresh={async () => restartListFeed(listKey)} />
      </div>
      <DataTable<R>
        {...sizing}
        data={data}
        columns={columns}
        getRowId={rowId}
        emptyIcon={p.emptyIcon}
        emptyText={p.emptyText}
        canExpand={p.canExpand}
        renderExpanded={p.renderExpanded}
        onRowClick={p.onRowClick}
      />
      {p.children}
    </>
  );
}

export function WorkloadList<R extends WorkloadRow>(props: WorkloadListProps<R>) {
  const { t } = useTranslation("kubernetes");
  const clusterId = useAppStore.use.currentK8sClusterId();
  const namespace = useAppStore.use.currentK8sNamespace();
  // Only with a namespace: an empty one would be every namespace, which these pages never list.
  const listKey = useK8sListFeed(namespace ? clusterId : null, findKind(props.kind)!, namespace, WORKLOAD_VIEWS[props.kind]);
  return (
    <PageContainer>
      {listKey ? <Rows listKey={listKey} {...props} /> : <p className="text-muted-foreground">{t("workload.connect")}</p>}
    </PageContainer>
  );
}
