// A deployment's page ("/k8s/deployment/NAME?namespace=NS"): its counts, strategy and declared
// ports, its YAML, and Scale, Restart and Forward in the header.
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate, useParams, useSearchParams } from "react-router";
import { ArrowRightLeft, RotateCw, Scaling } from "lucide-react";
import { toast } from "sonner";
import { getErrorMessage } from "../../commands/errors";
import { k8sDeploymentCommands, type K8sDeploymentInfo } from "../../commands/k8s/workloads";
import { DetailPlaceholder, Field, Section } from "../../components/k8s/detail-parts";
import { PageContainer } from "../../components/page-container";
import { RefreshButton } from "../../components/refresh-button";
import { Badge } from "../../components/ui/badge";
import { Button } from "../../components/ui/button";
import { useAppStore } from "../../stores/app";
import { WorkloadHeader, WorkloadTabs } from "./detail-parts";
import { ScaleDialog } from "./scale-dialog";
import { deploymentForwardPath, withNotice } from "./workload-actions";
import { portText } from "./workload-rules";

export default function DeploymentDetailPage() {
  const { t } = useTranslation("kubernetes");
  const navigate = useNavigate();
  const name = useParams().name ?? "";
  const [params] = useSearchParams();
  const namespace = params.get("namespace") || "default";
  const clusterId = useAppStore.use.currentK8sClusterId();
  const [record, setRecord] = useState<K8sDeploymentInfo | null>(null);
  const [scaling, setScaling] = useState(false);

  const load = useCallback(async () => {
    if (!clusterId || !name) return;
    try {
      setRecord(await k8sDeploymentCommands.getDeployment(clusterId, namespace, name));
    } catch (error) {
      toast.error(t("deployment.loadFailed", { message: getErrorMessage(error) }));
    }
  }, [clusterId, namespace, name, t]);
  useEffect(() => {
    void load();
  }, [load]);

  const shown = record && record.name === name && record.namespace === namespace ? record : null;
  if (!shown) return <DetailPlaceholder text={t("deployment.loading")} />;
  const strip: [string, string | number][] = [
    [t("workload.namespace"), shown.namespace],
    [t("workload.ready"), shown.ready],
    [t("deployment.strategy"), shown.strategy],
    [t("deployment.upToDate"), shown.upToDate],
    [t("deployment.available"), shown.available],
    [t("workload.age"), shown.age],
  ];
  return (
    <PageContainer className="gap-4 overflow-y-auto">
      <WorkloadHeader
        title={shown.name}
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
                if (await withNotice(t, "deployment.restartFailed", () => useAppStore.getState().restartDeployment(shown.namespace, shown.name))) await load();
              }}
            >
              <RotateCw />
              {t("workload.restart")}
            </Button>
            <Button variant="outline" size="sm" onClick={() => navigate(deploymentForwardPath(shown.name, shown.namespace))}>
              <ArrowRightLeft />
              {t("deployment.forward")}
            </Button>
            <RefreshButton onRefresh={load} />
          </>
        }
      />
      <WorkloadTabs
        overview={
          <>
            <div className="flex flex-wrap gap-6 rounded-md border p-3" data-testid="deployment-fields">
              {strip.map(([label, value]) => (
                <Field key={label} label={label} value={value} />
              ))}
            </div>
            {shown.containerPorts.length > 0 && (
              <Section title={t("deployment.containerPorts")}>
                <div className="flex flex-wrap gap-1" data-testid="container-ports">
                  {shown.containerPorts.map((p, i) => (
                    <Badge key={i} variant="secondary">
                      {portText(p)}
                    </Badge>
                  ))}
                </div>
              </Section>
            )}
          </>
        }
        yaml={{ clusterId, apiVersion: "apps/v1", resourceType: "deployments", name: shown.name, namespace: shown.namespace, onApplied: () => void load() }}
      />
      <ScaleDialog
        target={scaling ? shown : null}
        title={t("deployment.scaleTitle")}
        failure="deployment.scaleFailed"
        scale={(ns, n, replicas) => useAppStore.getState().scaleDeployment(ns, n, replicas)}
        onClose={(scaled) => {
          setScaling(false);
          if (scaled) void load();
        }}
      />
    </PageContainer>
  );
}
