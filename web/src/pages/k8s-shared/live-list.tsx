// The frame every list page of the configuration, network, storage and access kinds shares:
// the kind's rows live from the one list feed (the core's records of the kind's view), the ages
// drawn redrawn every minute, the heading with its refresh (a fresh list, rows kept meanwhile), and
// the virtualised table. A cluster-wide kind whose list fails shows its failure instead.
import { useMemo, type ReactNode } from "react";
import type { ColumnDef } from "@tanstack/react-table";
import { FileQuestion } from "lucide-react";
import { useAppStore } from "../../stores/app";
import { findKind } from "../../stores/app/k8s/kinds";
import { restartListFeed, useK8sListFeed, useListFeedError } from "../../stores/app/k8s/list-feed";
import { useK8sRecords, type ListKey } from "../../stores/app/k8s/object-cache";
import { DataTable } from "../../components/data-table";
import { withLiveAge } from "./live-age";
import { PageContainer } from "../../components/page-container";
import { RefreshButton } from "../../components/refresh-button";

export interface LiveListProps<R> {
  /** The kind's name as the kinds table has it ("ConfigMap"). */
  kind: string;
  /** The core's view its rows come as. */
  view: string;
  title: ReactNode;
  connectText: ReactNode;
  columns: ColumnDef<R, any>[];
  rowId(row: R): string;
  /** The text of an empty list, given the current namespace. */
  emptyText(namespace: string): string;
  canExpand?(row: R): boolean;
  renderExpanded?(row: R): ReactNode;
  /** A cluster-wide kind: what the page shows instead of itself while its list fails. */
  failureText?(error: string): string;
  /** What the page adds under its table (dialogs). */
  children?: ReactNode;
}

/** Whether an error text tells of a refused access. */
export const isPermissionDenied = (error: string) => /403|forbidden/i.test(error);

function Rows<R extends { age: string }>({ listKey, props, namespace }: { listKey: ListKey; props: LiveListProps<R>; namespace: string }) {
  const data = useK8sRecords<R>(listKey);
  const columns = useMemo(() => withLiveAge(props.columns), [props.columns]);
  const error = useListFeedError(listKey);
  if (error && props.failureText)
    return <p className="m-auto text-center text-sm text-muted-foreground">{props.failureText(error)}</p>;
  return (
    <>
      <div className="flex flex-wrap items-center justify-between gap-3 pb-3">
        <h1 className="text-xl font-semibold tracking-tight">{props.title}</h1>
        <RefreshButton onRefresh={async () => restartListFeed(listKey)} />
      </div>
      <DataTable
        data={data}
        columns={columns}
        getRowId={props.rowId}
        emptyIcon={FileQuestion}
        emptyText={props.emptyText(namespace)}
        canExpand={props.canExpand}
        renderExpanded={props.renderExpanded}
      />
      {props.children}
    </>
  );
}

export function LiveList<R extends { age: string }>(props: LiveListProps<R>) {
  const kind = findKind(props.kind);
  if (!kind) throw new Error(`unknown kind ${props.kind}`);
  const clusterId = useAppStore.use.currentK8sClusterId();
  const namespace = useAppStore.use.currentK8sNamespace();
  // Changing cluster or namespace leaves the old list's feed; leaving the page leaves this one's.
  const listKey = useK8sListFeed(clusterId, kind, namespace, props.view);
  return (
    <PageContainer>
      {listKey ? (
        <Rows listKey={listKey} props={props} namespace={namespace} />
      ) : (
        <p className="m-auto text-center text-sm text-muted-foreground">{props.connectText}</p>
      )}
    </PageContainer>
  );
}
