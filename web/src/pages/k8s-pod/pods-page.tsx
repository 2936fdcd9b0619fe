// The Pods page ("/k8s/pod"): the pods of the current namespace, live from the list feed
// (the core's pod rows, view "pod"), with search, sorting, kept column widths, and each
// pod's logs, terminal and deletion. The ages drawn are redrawn every minute.
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Box } from "lucide-react";
import type { K8sPodInfo } from "../../commands/k8s/workloads";
import { DataTable } from "../../components/data-table";
import { PageContainer } from "../../components/page-container";
import { RefreshButton } from "../../components/refresh-button";
import { SearchBox } from "../../components/search-box";
import { withLiveAge } from "../k8s-shared/live-age";
import { useAppStore } from "../../stores/app";
import { findKind } from "../../stores/app/k8s/kinds";
import { restartListFeed, useK8sListFeed } from "../../stores/app/k8s/list-feed";
import { useK8sRecords, type ListKey } from "../../stores/app/k8s/object-cache";
import { liveAge } from "../../stores/app/k8s/record-age";
import { useStoredColumnSizing } from "../../stores/column-sizing";
import { podColumns } from "./pod-columns";
import { podSearch } from "./pod-rules";
import { useMinuteClock } from "./use-now";

const POD_KIND = findKind("Pod")!;

const rowId = (p: K8sPodInfo) => `${p.namespace}/${p.name}`;

function PodList({ listKey }: { listKey: ListKey }) {
  const { t } = useTranslation("kubernetes");
  const all = useK8sRecords<K8sPodInfo>(listKey);
  const now = useMinuteClock();
  const [query, setQuery] = useState("");
  // No search shows the list as it is, not a copy of it; a search matches the ages as drawn.
  const shown = useMemo(() => (query.trim() ? all.filter(podSearch(query, (p) => liveAge(p, now))) : all), [all, query, now]);
  const columns = useMemo(() => withLiveAge(podColumns(t)), [t]);
  const sizing = useStoredColumnSizing("k8sPod");
  return (
    <>
      <div className="flex flex-wrap items-center justify-between gap-3 pb-3">
        <h1 className="text-xl font-semibold tracking-tight">{t("podPage.title")}</h1>
        <RefreshButton onRefresh={async () => restartListFeed(listKey)} />
      </div>
      <div className="mb-2 flex items-center gap-1">
        <SearchBox
          value={query}
          onChange={setQuery}
          placeholder={t("podPage.searchPlaceholder")}
          clearLabel={t("podPage.clearSearch")}
          className="w-full max-w-sm"
        />
      </div>
      <DataTable {...sizing} data={shown} columns={columns} getRowId={rowId} emptyIcon={Box} emptyText={t("podPage.noPods")} />
    </>
  );
}

export default function PodsPage() {
  const { t } = useTranslation("kubernetes");
  const clusterId = useAppStore.use.currentK8sClusterId();
  const namespace = useAppStore.use.currentK8sNamespace();
  // Changing cluster or namespace leaves the old list's feed; leaving the page leaves this one's.
  const listKey = useK8sListFeed(clusterId, POD_KIND, namespace, "pod");
  return <PageContainer>{listKey ? <PodList listKey={listKey} /> : <p>{t("podPage.connect")}</p>}</PageContainer>;
}
