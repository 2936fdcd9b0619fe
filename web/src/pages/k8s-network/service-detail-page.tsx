// The Service detail page ("/k8s/service/:name?namespace=…"): its type, address, age and
// ports, its YAML, and the hand-over to the port forwarding page.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate, useParams, useSearchParams } from "react-router";
import { toast } from "sonner";
import { getErrorMessage } from "../../commands/errors";
import { k8sServiceCommands, type K8sServiceInfo } from "../../commands/k8s/config-network";
import { DetailHeader, DetailPlaceholder, DetailTabs } from "../../components/k8s/detail-parts";
import { PageContainer } from "../../components/page-container";
import { RefreshButton } from "../../components/refresh-button";
import { Badge } from "../../components/ui/badge";
import { Button } from "../../components/ui/button";
import { useAppStore } from "../../stores/app";
import { forwardPath, isForwardable, portText } from "./network-rules";

export default function ServiceDetailPage() {
  const { t } = useTranslation("kubernetes");
  const navigate = useNavigate();
  const name = useParams().name ?? "";
  const namespace = useSearchParams()[0].get("namespace") || "default";
  const cluster = useAppStore.use.currentK8sClusterId();
  const [service, setService] = useState<K8sServiceInfo | null>(null);
  const asked = useRef(0);
  const load = useCallback(async () => {
    if (!cluster || !name) return;
    const mine = ++asked.current;
    try {
      const s = await k8sServiceCommands.getService(cluster, namespace, name);
      // Only the answer for the selection still shown.
      if (mine === asked.current) setService(s);
    } catch (error) {
      if (mine === asked.current) toast.error(`${t("service.failedToLoad")} ${getErrorMessage(error)}`);
    }
  }, [cluster, namespace, name, t]);
  useEffect(() => {
    void load();
  }, [load]);

  const shown = service && service.name === name && service.namespace === namespace ? service : null;
  if (!shown)
    return <DetailPlaceholder text={t("service.loading")} />;
  const sep = <span className="text-muted-foreground">|</span>;
  return (
    <PageContainer className="gap-4 overflow-y-auto">
      <DetailHeader title={shown.name}>
        <Button variant="outline" size="sm" disabled={!isForwardable(shown)} onClick={() => navigate(forwardPath(shown.name, shown.namespace))}>
          {t("service.forward")}
        </Button>
        <RefreshButton onRefresh={load} />
      </DetailHeader>
      <DetailTabs
        labels={[t("service.overview"), t("service.yaml")]}
        yaml={{ clusterId: cluster, apiVersion: "v1", resourceType: "services", name: shown.name, namespace: shown.namespace, onApplied: () => void load() }}
        overview={
            <div className="flex flex-wrap items-center gap-2 rounded-md border p-3 text-sm" data-testid="service-overview">
              <span className="text-muted-foreground">Namespace</span>
              <span className="font-medium">{shown.namespace}</span>
              {sep}
              <span className="text-muted-foreground">{t("service.type")}</span>
              <span className="font-medium">{shown.serviceType}</span>
              {sep}
              <span className="text-muted-foreground">{t("service.clusterIp")}</span>
              <span className="font-mono font-medium">{shown.clusterIp}</span>
              {sep}
              <span className="text-muted-foreground">{t("service.age")}</span>
              <span className="font-medium">{shown.age}</span>
              {shown.ports.length > 0 && (
                <>
                  {sep}
                  <span className="text-muted-foreground">{t("service.ports")}</span>
                  {shown.ports.map((p, i) => (
                    <Badge key={i} variant="outline" className="font-mono">
                      {portText(p)}
                    </Badge>
                  ))}
                </>
              )}
            </div>
        }
      />
    </PageContainer>
  );
}
