// A stateful set's page ("/k8s/stateful-set/NAME?namespace=NS"): its figures, labels,
// annotations, pod template, pods (logs, terminal) and events, its YAML, and Scale and Restart.
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useParams, useSearchParams } from "react-router";
import { RotateCw, Scaling } from "lucide-react";
import { DetailPlaceholder, Tiles } from "../../components/k8s/detail-parts";
import { PageContainer } from "../../components/page-container";
import { RefreshButton } from "../../components/refresh-button";
import { StatusBadge } from "../../components/status-badge";
import { Button } from "../../components/ui/button";
import { dash } from "../../lib/format";
import { useAppStore } from "../../stores/app";
import { PodTemplateView, WorkloadEvents, WorkloadHeader, WorkloadPairs, WorkloadPods, WorkloadTabs } from "./detail-parts";
import { ScaleDialog } from "./scale-dialog";
import { withNotice } from "./workload-actions";
import { readyVariant } from "./workload-rules";

export default function StatefulSetDetailPage() {
  const { t } = useTranslation("kubernetes");
  const name = useParams().name ?? "";
  const [params] = useSearchParams();
  const namespace = params.get("namespace") || "default";
  const clusterId = useAppStore.use.currentK8sClusterId();
  const stored = useAppStore.use.selectedStatefulSetDetail();
  const fetchDetail = useAppStore.use.fetchStatefulSetDetail();
  const [scaling, setScaling] = useState(false);
  const load = useCallback(() => fetchDetail(namespace, name), [fetchDetail, namespace, name]);
  useEffect(() => {
    if (name && clusterId) void load();
  }, [load, name, clusterId]);

  // Only the record of the set this page names (an earlier page's stays in the store).
  const d = stored && stored.name === name && stored.namespace === namespace ? stored : null;
  if (!d) return <DetailPlaceholder text={t("statefulSet.title")} />;
  return (
    <PageContainer className="gap-4 overflow-y-auto">
      <WorkloadHeader
        title={d.name}
        badge={<StatusBadge label={d.ready} variant={readyVariant(d.ready)} />}
        actions={
          <>
            <Button variant="outline" size="sm" onClick={() => setScaling(true)}>
              <Scaling />
              {t("workload.scale")}
            </Button>
            <Button
              variant="outline"
              size="sm"
              onClick={async () => {
                if (await withNotice(t, "statefulSet.restartFailed", () => useAppStore.getState().restartStatefulSet(d.namespace, d.name))) await load();
              }}
            >
              <RotateCw />
              {t("workload.restart")}
            </Button>
            <RefreshButton onRefresh={load} />
          </>
        }
      />
      <WorkloadTabs
        overview={
          <>
            <Tiles
              testId="stateful-set-fields"
              items={[
                [t("workload.namespace"), d.namespace],
                [t("workload.ready"), d.ready],
                [t("workload.updateStrategy"), d.updateStrategy],
                [t("statefulSet.serviceName"), dash(d.serviceName)],
                [t("workload.age"), d.age],
                [t("workload.createdAt"), dash(d.createdAt)],
              ]}
            />
            <WorkloadPairs title={t("workload.labels")} pairs={d.labels} testId="labels" />
            <WorkloadPairs title={t("workload.annotations")} pairs={d.annotations} testId="annotations" oneLine />
            <PodTemplateView title={t("workload.podTemplate")} template={d.podTemplate} />
            <WorkloadPods pods={d.pods} />
            <WorkloadEvents title={t("workload.events")} events={d.events} />
          </>
        }
        yaml={{ clusterId, apiVersion: "apps/v1", resourceType: "statefulsets", name, namespace, onApplied: () => void load() }}
      />
      <ScaleDialog
        target={scaling ? d : null}
        title={t("statefulSet.scaleTitle")}
        failure="statefulSet.scaleFailed"
        scale={(ns, n, replicas) => useAppStore.getState().scaleStatefulSet(ns, n, replicas)}
        onClose={(scaled) => {
          setScaling(false);
          if (scaled) void load();
        }}
      />
    </PageContainer>
  );
}
