// The current cluster at a glance: a summary line, its nodes and the namespace's recent events.
import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { Box, Layers, Network, Server, Tags } from "lucide-react";
import type { ReactNode } from "react";
import { EventsSection, Section } from "../../components/k8s/detail-parts";
import { PageContainer } from "../../components/page-container";
import { Badge } from "../../components/ui/badge";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "../../components/ui/table";
import { useAppStore } from "../../stores/app";

function SummaryItem({ icon, label, value, detail }: { icon: ReactNode; label: string; value: number; detail?: string }) {
  return (
    <div className="flex items-center gap-1.5">
      {icon}
      <span className="text-muted-foreground">{label}</span>
      <span className="font-semibold" data-testid={`overview-${label}`}>
        {value}
      </span>
      {detail && <span className="text-muted-foreground">({detail})</span>}
    </div>
  );
}

export default function OverviewPage() {
  const { t } = useTranslation("kubernetes");
  const clusterId = useAppStore.use.currentK8sClusterId();
  const namespace = useAppStore.use.currentK8sNamespace();
  const overview = useAppStore.use.k8sOverview();
  const fetchK8sOverview = useAppStore.use.fetchK8sOverview();

  useEffect(() => {
    if (clusterId && namespace) void fetchK8sOverview();
  }, [clusterId, namespace, fetchK8sOverview]);

  const nodes = overview?.nodes ?? [];
  const events = overview?.recentEvents ?? [];
  const pods = overview?.podCount ?? { total: 0, running: 0, pending: 0, failed: 0 };
  const deployments = overview?.deploymentCount ?? { total: 0, running: 0, pending: 0, failed: 0 };
  const items = [
    { icon: <Server className="size-4" />, label: t("overview.nodes"), value: nodes.filter((n) => n.status === "Ready").length, detail: t("overview.total", { total: nodes.length }) },
    { icon: <Box className="size-4" />, label: t("overview.pods"), value: pods.running, detail: t("overview.podDetail", { ...pods }) },
    { icon: <Layers className="size-4" />, label: t("overview.deployments"), value: deployments.running, detail: t("overview.total", { total: deployments.total }) },
    { icon: <Network className="size-4" />, label: t("overview.services"), value: overview?.serviceCount ?? 0 },
    { icon: <Tags className="size-4" />, label: t("overview.namespaces"), value: overview?.namespaceCount ?? 0 },
  ];

  return (
    <PageContainer className="gap-4 overflow-y-auto">
      <div className="flex flex-wrap items-center gap-3 pt-2 text-sm" data-testid="overview-summary">
        {items.map((item, i) => (
          <div key={item.label} className="flex items-center gap-3">
            {i > 0 && <span className="text-muted-foreground">|</span>}
            <SummaryItem {...item} />
          </div>
        ))}
      </div>
      {nodes.length > 0 && (
        <Section title={t("overview.nodes")}>
          <div className="rounded-md border">
            <Table>
              <TableHeader>
                <TableRow>
                  <TableHead>{t("overview.name")}</TableHead>
                  <TableHead>{t("overview.status")}</TableHead>
                  <TableHead>{t("overview.roles")}</TableHead>
                  <TableHead>{t("overview.version")}</TableHead>
                  <TableHead>{t("overview.osArch")}</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {nodes.map((n) => (
                  <TableRow key={n.name} data-testid={`node-row-${n.name}`}>
                    <TableCell className="font-medium">{n.name}</TableCell>
                    <TableCell>
                      <Badge variant={n.status === "Ready" ? "default" : "outline"}>{n.status}</Badge>
                    </TableCell>
                    <TableCell>{n.roles.length ? n.roles.join(", ") : "-"}</TableCell>
                    <TableCell>{n.version}</TableCell>
                    <TableCell>
                      {n.os} / {n.architecture}
                    </TableCell>
                  </TableRow>
                ))}
              </TableBody>
            </Table>
          </div>
        </Section>
      )}
      <EventsSection
        title={t("overview.recentEvents")}
        events={events}
        heads={{
          type: t("overview.type"),
          reason: t("overview.reason"),
          object: t("overview.object"),
          message: t("overview.message"),
          count: t("overview.count"),
          lastSeen: t("overview.lastSeen"),
        }}
        testId="overview-events"
      />
    </PageContainer>
  );
}
