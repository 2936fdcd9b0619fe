// A daemon set's page ("/k8s/daemon-set/NAME?namespace=NS"): its scheduling figures, update
// strategy, node selector and tolerations, labels, pod template, pods and events, its YAML, and Restart.
import { useCallback, useEffect } from "react";
import { useTranslation } from "react-i18next";
import { useParams, useSearchParams } from "react-router";
import { RotateCw } from "lucide-react";
import { DetailPlaceholder, Section, Tiles } from "../../components/k8s/detail-parts";
import { PageContainer } from "../../components/page-container";
import { RefreshButton } from "../../components/refresh-button";
import { Badge } from "../../components/ui/badge";
import { Button } from "../../components/ui/button";
import { dash } from "../../lib/format";
import { useAppStore } from "../../stores/app";
import { PairBadges, PodTemplateView, WorkloadEvents, WorkloadHeader, WorkloadPods, WorkloadTabs } from "./detail-parts";
import { withNotice } from "./workload-actions";

export default function DaemonSetDetailPage() {
  const { t } = useTranslation("kubernetes");
  const name = useParams().name ?? "";
  const [params] = useSearchParams();
  const namespace = params.get("namespace") || "default";
  const clusterId = useAppStore.use.currentK8sClusterId();
  const stored = useAppStore.use.selectedDaemonSetDetail();
  const fetchDetail = useAppStore.use.fetchDaemonSetDetail();
  const load = useCallback(() => fetchDetail(namespace, name), [fetchDetail, namespace, name]);
  useEffect(() => {
    if (name && clusterId) void load();
  }, [load, name, clusterId]);

  const d = stored && stored.name === name && stored.namespace === namespace ? stored : null;
  if (!d) return <DetailPlaceholder text={t("daemonSet.title")} />;
  return (
    <PageContainer className="gap-4 overflow-y-auto">
      <WorkloadHeader
        title={d.name}
        actions={
          <>
            <Button
              variant="outline"
              size="sm"
              onClick={async () => {
                if (await withNotice(t, "daemonSet.restartFailed", () => useAppStore.getState().restartDaemonSet(d.namespace, d.name))) await load();
              }}
            >
              <RotateCw />
              {t("daemonSet.restart")}
            </Button>
            <RefreshButton onRefresh={load} />
          </>
        }
      />
      <WorkloadTabs
        overview={
          <>
            <Section title={t("daemonSet.basicInfo")}>
              <Tiles
                testId="daemon-set-fields"
                items={[
                  [t("daemonSet.name"), d.name],
                  [t("workload.namespace"), d.namespace],
                  [t("daemonSet.desired"), d.desired],
                  [t("daemonSet.current"), d.current],
                  [t("daemonSet.ready"), d.ready],
                  [t("daemonSet.updateStrategy"), d.updateStrategy],
                  [t("daemonSet.nodeSelector"), dash(d.nodeSelector)],
                  [t("daemonSet.age"), d.age],
                  [t("daemonSet.createdAt"), dash(d.createdAt)],
                ]}
              />
              <PairBadges title={t("daemonSet.labels")} pairs={d.labels} testId="labels" />
              <PairBadges title={t("daemonSet.annotations")} pairs={d.annotations} testId="annotations" oneLine />
            </Section>
            {d.tolerations.length > 0 && (
              <Section title={t("daemonSet.tolerations")}>
                <div className="flex flex-wrap gap-1" data-testid="tolerations">
                  {d.tolerations.map((text, i) => (
                    <Badge key={i} variant="outline" className="font-mono">
                      {text}
                    </Badge>
                  ))}
                </div>
              </Section>
            )}
            <PodTemplateView title={t("daemonSet.podTemplate")} template={d.podTemplate} />
            <WorkloadPods pods={d.pods} />
            <WorkloadEvents title={t("daemonSet.events")} events={d.events} />
          </>
        }
        yaml={{ clusterId, apiVersion: "apps/v1", resourceType: "daemonsets", name, namespace, onApplied: () => void load() }}
      />
    </PageContainer>
  );
}
