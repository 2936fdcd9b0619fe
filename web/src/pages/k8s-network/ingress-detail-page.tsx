// The Ingress detail page ("/k8s/ingress/:name?namespace=…"): its cards, labels, annotations,
// rules, TLS entries and events, and its YAML.
import { useEffect, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useParams, useSearchParams } from "react-router";
import { DetailHeader, DetailPlaceholder, DetailTabs, EventsSection, InfoCard, PairSection, Section } from "../../components/k8s/detail-parts";
import { PageContainer } from "../../components/page-container";
import { RefreshButton } from "../../components/refresh-button";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "../../components/ui/table";
import { dash } from "../../lib/format";
import { useAppStore } from "../../stores/app";

function Grid({ heads, rows }: { heads: string[]; rows: ReactNode[][] }) {
  return (
    <div className="rounded-md border">
      <Table>
        <TableHeader>
          <TableRow>
            {heads.map((h) => (
              <TableHead key={h}>{h}</TableHead>
            ))}
          </TableRow>
        </TableHeader>
        <TableBody>
          {rows.map((cells, i) => (
            <TableRow key={i}>
              {cells.map((c, j) => (
                <TableCell key={j}>{c}</TableCell>
              ))}
            </TableRow>
          ))}
        </TableBody>
      </Table>
    </div>
  );
}

export default function IngressDetailPage() {
  const { t } = useTranslation("kubernetes");
  const name = useParams().name ?? "";
  const namespace = useSearchParams()[0].get("namespace") || "default";
  const cluster = useAppStore.use.currentK8sClusterId();
  const stored = useAppStore.use.selectedIngressDetail();
  const fetchIngressDetail = useAppStore.use.fetchIngressDetail();
  useEffect(() => {
    if (cluster && name) void fetchIngressDetail(namespace, name);
  }, [cluster, namespace, name, fetchIngressDetail]);

  // An earlier page's ingress stays in the store: show only the one this page names.
  const detail = stored && stored.name === name && stored.namespace === namespace ? stored : null;
  if (!detail)
    return <DetailPlaceholder text={t("ingress.title")} />;
  const mono = (text: string) => <span className="font-mono text-xs">{text}</span>;
  const paths = detail.rules.flatMap((r) => r.paths.map((p) => [r.host ?? "*", mono(p.path), p.pathType, mono(`${p.serviceName}:${p.servicePort}`)]));
  return (
    <PageContainer className="gap-4 overflow-y-auto">
      <DetailHeader title={detail.name}>
        <RefreshButton onRefresh={() => fetchIngressDetail(namespace, name)} />
      </DetailHeader>
      <DetailTabs
        labels={["Overview", "YAML"]}
        overview={
          <>
            <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
              <InfoCard label="Namespace" value={detail.namespace} />
              <InfoCard label={t("ingress.class")} value={dash(detail.class)} />
              <InfoCard label={t("ingress.defaultBackend")} value={dash(detail.defaultBackend)} mono />
              <InfoCard label={t("ingress.age")} value={detail.age} />
            </div>
            <PairSection title={t("ingress.labels")} pairs={detail.labels} />
            <PairSection title={t("ingress.annotations")} pairs={detail.annotations} oneLine />
            {detail.rules.length > 0 && (
              <Section title={t("ingress.rules")} testId="ingress-rules">
                <Grid heads={[t("ingress.host"), t("ingress.path"), t("ingress.pathType"), t("ingress.backend")]} rows={paths} />
              </Section>
            )}
            {detail.tls.length > 0 && (
              <Section title={t("ingress.tls")} testId="ingress-tls">
                <Grid heads={[t("ingress.hosts"), t("ingress.secretName")]} rows={detail.tls.map((e) => [e.hosts.join(", "), mono(dash(e.secretName))])} />
              </Section>
            )}
            <EventsSection title={t("ingress.events")} events={detail.events} />
          </>
        }
        yaml={{
          clusterId: cluster,
          apiVersion: "networking.k8s.io/v1",
          resourceType: "ingresses",
          name: detail.name,
          namespace: detail.namespace,
          onApplied: () => void fetchIngressDetail(namespace, name),
        }}
      />
    </PageContainer>
  );
}
