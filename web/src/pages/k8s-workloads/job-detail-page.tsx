// A job's page ("/k8s/job/NAME?namespace=NS"): its progress (completions, parallelism, back-off
// limit, duration, status), labels, annotations, pod template, pods (logs, terminal), events and YAML.
import { useCallback, useEffect } from "react";
import { useTranslation } from "react-i18next";
import { useParams, useSearchParams } from "react-router";
import { DetailPlaceholder, Tiles } from "../../components/k8s/detail-parts";
import { PageContainer } from "../../components/page-container";
import { RefreshButton } from "../../components/refresh-button";
import { jobStateVariant, StatusBadge } from "../../components/status-badge";
import { dash } from "../../lib/format";
import { useAppStore } from "../../stores/app";
import { PodTemplateView, WorkloadEvents, WorkloadHeader, WorkloadPairs, WorkloadPods, WorkloadTabs } from "./detail-parts";

export default function JobDetailPage() {
  const { t } = useTranslation("kubernetes");
  const name = useParams().name ?? "";
  const [params] = useSearchParams();
  const namespace = params.get("namespace") || "default";
  const clusterId = useAppStore.use.currentK8sClusterId();
  const stored = useAppStore.use.selectedJobDetail();
  const fetchDetail = useAppStore.use.fetchJobDetail();
  const load = useCallback(() => fetchDetail(namespace, name), [fetchDetail, namespace, name]);
  useEffect(() => {
    if (name && clusterId) void load();
  }, [load, name, clusterId]);

  const d = stored && stored.name === name && stored.namespace === namespace ? stored : null;
  if (!d) return <DetailPlaceholder text={t("job.title")} />;
  return (
    <PageContainer className="gap-4 overflow-y-auto">
      <WorkloadHeader
        title={d.name}
        badge={<StatusBadge label={d.status} variant={jobStateVariant(d.status)} />}
        actions={<RefreshButton onRefresh={load} />}
      />
      <WorkloadTabs
        overview={
          <>
            <Tiles
              testId="job-fields"
              items={[
                [t("workload.namespace"), d.namespace],
                [t("job.completions"), d.completions],
                [t("job.parallelism"), d.parallelism],
                [t("job.backoffLimit"), d.backoffLimit],
                [t("job.duration"), dash(d.duration)],
                [t("job.age"), d.age],
                [t("job.createdAt"), dash(d.createdAt)],
              ]}
            />
            <WorkloadPairs title={t("job.labels")} pairs={d.labels} testId="labels" />
            <WorkloadPairs title={t("job.annotations")} pairs={d.annotations} testId="annotations" oneLine />
            <PodTemplateView title={t("job.podTemplate")} template={d.podTemplate} />
            <WorkloadPods pods={d.pods} />
            <WorkloadEvents title={t("job.events")} events={d.events} />
          </>
        }
        yaml={{ clusterId, apiVersion: "batch/v1", resourceType: "jobs", name, namespace, onApplied: () => void load() }}
      />
    </PageContainer>
  );
}
