// The Pod Detail page ("/k8s/pod/detail?name=…&namespace=…"): the pod's description (its
// containers with state, ports, resources and mounts, conditions, volumes and events of kind
// Pod) and its YAML, with its logs, a terminal and a port forward of its declared ports.
import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate, useSearchParams } from "react-router";
import { ArrowRightLeft } from "lucide-react";
import type { K8sContainerDetail, K8sPodDetail } from "../../commands/k8s/workloads";
import { DetailHeader, DetailTabs, EventsSection, Field, PairSection, Section, Tiles } from "../../components/k8s/detail-parts";
import { PageContainer } from "../../components/page-container";
import { containerStateVariant, StatusBadge } from "../../components/status-badge";
import { Button } from "../../components/ui/button";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "../../components/ui/table";
import { dash } from "../../lib/format";
import { ROUTES } from "../../lib/routes";
import { useAppStore } from "../../stores/app";
import { PodToolButtons } from "./pod-actions";
import { forwardPorts, portsText, resourcesText } from "./pod-rules";

function ContainerBox({ c }: { c: K8sContainerDetail }) {
  const { t } = useTranslation("kubernetes");
  return (
    <div className="grid gap-2 rounded-md border p-3" data-testid={`container-${c.name}`}>
      <div className="flex flex-wrap items-center gap-2">
        <span className="font-medium">{c.name}</span>
        <StatusBadge label={c.state} variant={containerStateVariant(c.state)} />
        {c.stateDetail && <span className="text-sm text-muted-foreground">{c.stateDetail}</span>}
      </div>
      <div className="grid grid-cols-2 gap-2 md:grid-cols-4">
        <Field label={t("podPage.detail.image")} value={<span className="font-mono text-xs">{dash(c.image)}</span>} />
        <Field label={t("podPage.detail.restarts")} value={c.restartCount} />
        <Field label={t("podPage.detail.ports")} value={c.ports.length ? portsText(c.ports) : "-"} />
        <Field label={t("podPage.detail.resources")} value={c.resources ? resourcesText(c.resources) : "-"} />
      </div>
      {c.mounts.length > 0 && (
        <Field
          label={t("podPage.detail.mounts")}
          value={
            <span className="grid font-mono text-xs">
              {c.mounts.map((m) => (
                <span key={m}>{m}</span>
              ))}
            </span>
          }
        />
      )}
    </div>
  );
}

function Overview({ detail }: { detail: K8sPodDetail }) {
  const { t } = useTranslation("kubernetes");
  const d = (key: string) => t(`podPage.detail.${key}`);
  return (
    <>
      <Tiles
        testId="pod-fields"
        columns={3}
        items={[
          [d("namespace"), dash(detail.namespace)],
          [d("node"), dash(detail.node)],
          [d("ip"), dash(detail.ip)],
          [d("qosClass"), dash(detail.qosClass)],
          [d("serviceAccount"), dash(detail.serviceAccount)],
          [d("createdAt"), dash(detail.createdAt)],
        ]}
      />
      <PairSection title={d("labels")} pairs={detail.labels} heads={[d("key"), d("value")]} testId="pod-labels" />
      <PairSection title={d("annotations")} pairs={detail.annotations} heads={[d("key"), d("value")]} testId="pod-annotations" />
      <Section title={d("containers")}>
        {detail.containers.map((c) => (
          <ContainerBox key={c.name} c={c} />
        ))}
      </Section>
      {detail.conditions.length > 0 && (
        <Section title={d("conditions")}>
          <div className="rounded-md border" data-testid="pod-conditions">
            <Table>
              <TableHeader>
                <TableRow>
                  <TableHead>{d("type")}</TableHead>
                  <TableHead>{d("status")}</TableHead>
                  <TableHead>{d("reason")}</TableHead>
                  <TableHead>{d("message")}</TableHead>
                  <TableHead>{d("lastTransition")}</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {detail.conditions.map((c) => (
                  <TableRow key={c.conditionType}>
                    <TableCell>{c.conditionType}</TableCell>
                    <TableCell>{c.status}</TableCell>
                    <TableCell>{dash(c.reason)}</TableCell>
                    <TableCell className="whitespace-normal">{dash(c.message)}</TableCell>
                    <TableCell>{dash(c.lastTransition)}</TableCell>
                  </TableRow>
                ))}
              </TableBody>
            </Table>
          </div>
        </Section>
      )}
      {detail.volumes.length > 0 && (
        <Section title={d("volumes")}>
          <div className="rounded-md border" data-testid="pod-volumes">
            <Table>
              <TableHeader>
                <TableRow>
                  <TableHead>{d("name")}</TableHead>
                  <TableHead>{d("type")}</TableHead>
                  <TableHead>{d("source")}</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {detail.volumes.map((v) => (
                  <TableRow key={v.name}>
                    <TableCell>{v.name}</TableCell>
                    <TableCell>{v.volumeType}</TableCell>
                    <TableCell>{dash(v.source)}</TableCell>
                  </TableRow>
                ))}
              </TableBody>
            </Table>
          </div>
        </Section>
      )}
      <EventsSection
        title={d("events")}
        events={detail.events}
        heads={{ type: d("type"), reason: d("reason"), message: d("message"), count: d("count"), lastSeen: d("lastSeen") }}
        testId="pod-events"
      />
    </>
  );
}

export default function PodDetailPage() {
  const { t } = useTranslation("kubernetes");
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const name = params.get("name") ?? "";
  const namespace = params.get("namespace") || "default";
  const clusterId = useAppStore.use.currentK8sClusterId();
  const stored = useAppStore.use.selectedPodDetail();
  const fetchPodDetail = useAppStore.use.fetchPodDetail();

  useEffect(() => {
    if (name) void fetchPodDetail(namespace, name);
  }, [name, namespace, clusterId, fetchPodDetail]);

  // Only the description of the pod this page names (an earlier page's stays in the store).
  const detail = stored && stored.name === name && stored.namespace === namespace ? stored : null;
  if (!detail)
    return (
      <PageContainer>
        <h1 className="text-xl font-semibold tracking-tight">{t("podPage.detail.title")}</h1>
      </PageContainer>
    );

  const ports = forwardPorts(detail.containers);
  const forward = () =>
    navigate(
      `${ROUTES.k8sPortForward}?${new URLSearchParams({ target_type: "Pod", target_name: detail.name, namespace: detail.namespace, ports: ports.join(",") }).toString()}`,
    );

  return (
    <PageContainer className="gap-4 overflow-y-auto">
      <DetailHeader title={detail.name} badge={<StatusBadge label={detail.status} variant={containerStateVariant(detail.status)} />} backLabel={null}>
        <PodToolButtons pod={detail} size="sm" />
        <Button variant="outline" size="sm" onClick={forward}>
          <ArrowRightLeft />
          {t("podPage.detail.portForward")}
        </Button>
      </DetailHeader>
      <DetailTabs
        labels={[t("podPage.detail.overview"), t("podPage.detail.yaml")]}
        overview={<Overview detail={detail} />}
        yaml={{
          clusterId,
          apiVersion: "v1",
          resourceType: "pods",
          name: detail.name,
          namespace: detail.namespace,
          onApplied: () => void fetchPodDetail(detail.namespace, detail.name),
        }}
      />
    </PageContainer>
  );
}
