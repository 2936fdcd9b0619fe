// The pieces the workload detail pages share, in the workloads' own texts: the header, the
// Overview/YAML tabs, key/value tables, the pod template's containers, the pods with their
// logs and terminal, and the events.
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { FileText, SquareTerminal } from "lucide-react";
import type { K8sEventInfo } from "../../commands/k8s/cluster-tools";
import type { K8sPodInfo, K8sPodTemplateInfo } from "../../commands/k8s/workloads";
import { DetailHeader, DetailTabs, EventsSection, PairSection, Section } from "../../components/k8s/detail-parts";
import type { ResourceYamlPanelProps } from "../../components/k8s/resource-yaml-panel";
import { k8sPodToolPath } from "../../components/k8s-paths";
import { StatusBadge, workloadStateVariant } from "../../components/status-badge";
import { Badge } from "../../components/ui/badge";
import { Button } from "../../components/ui/button";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "../../components/ui/table";
import { ROUTES } from "../../lib/routes";
import { cn } from "../../lib/utils";
import { podContainerNames, portText } from "./workload-rules";

/** The header of a workload's page: its name, a badge beside it and its actions. */
export function WorkloadHeader({ title, badge, actions }: { title: string; badge?: ReactNode; actions: ReactNode }) {
  const { t } = useTranslation("kubernetes");
  return (
    <DetailHeader title={title} badge={badge} backLabel={t("workload.back")}>
      {actions}
    </DetailHeader>
  );
}

export function WorkloadTabs({ overview, yaml }: { overview: ReactNode; yaml: ResourceYamlPanelProps }) {
  const { t } = useTranslation("kubernetes");
  return <DetailTabs labels={[t("workload.overview"), t("workload.yaml")]} overview={overview} yaml={yaml} />;
}

/** A "Key"/"Value" table of labels or annotations, only when there are some. */
export function WorkloadPairs({ title, pairs, testId, oneLine = false }: { title: string; pairs: Record<string, string>; testId: string; oneLine?: boolean }) {
  const { t } = useTranslation("kubernetes");
  return <PairSection title={title} pairs={pairs} testId={testId} oneLine={oneLine} heads={[t("workload.key"), t("workload.value")]} />;
}

/** Labels or annotations as badges of key=value, only when there are some. */
export function PairBadges({ title, pairs, testId, oneLine = false }: { title: string; pairs: Record<string, string>; testId: string; oneLine?: boolean }) {
  const entries = Object.entries(pairs);
  if (!entries.length) return null;
  return (
    <Section title={title}>
      <div className="flex flex-wrap gap-1" data-testid={testId}>
        {entries.map(([k, v]) => (
          <Badge key={k} variant="secondary" className={cn("font-mono", oneLine && "max-w-full truncate")} title={`${k}=${v}`}>
            {k}={v}
          </Badge>
        ))}
      </div>
    </Section>
  );
}

/** One box per container of the template: its name, image and, when it declares any, its ports. */
export function PodTemplateView({ title, template }: { title: string; template: K8sPodTemplateInfo }) {
  const { t } = useTranslation("kubernetes");
  return (
    <Section title={title}>
      <div className="grid gap-2 md:grid-cols-2" data-testid="pod-template">
        {template.containers.map((c) => (
          <div key={c.name} className="grid gap-1 rounded-md border p-3">
            <span className="font-medium">{c.name}</span>
            <span className="text-sm">
              <span className="text-muted-foreground">{t("workload.image")}: </span>
              <span className="font-mono text-xs">{c.image}</span>
            </span>
            {c.ports.length > 0 && (
              <span className="text-sm">
                <span className="text-muted-foreground">{t("workload.ports")}: </span>
                {c.ports.map(portText).join(", ")}
              </span>
            )}
          </div>
        ))}
      </div>
    </Section>
  );
}

/** The pods a workload selects, with their logs and a terminal; one muted row without pods. */
export function WorkloadPods({ pods }: { pods: K8sPodInfo[] }) {
  const { t } = useTranslation("kubernetes");
  const navigate = useNavigate();
  const tool = (route: string, pod: K8sPodInfo) => {
    const names = podContainerNames(pod);
    navigate(k8sPodToolPath(route, pod.name, pod.namespace, names.length ? names : undefined));
  };
  return (
    <Section title={t("pod.title")}>
      <div className="rounded-md border" data-testid="workload-pods">
        <Table>
          <TableHeader>
            <TableRow>
              <TableHead>{t("pod.name")}</TableHead>
              <TableHead>{t("pod.status")}</TableHead>
              <TableHead>{t("pod.ready")}</TableHead>
              <TableHead>{t("pod.age")}</TableHead>
              <TableHead>{t("portForward.actions", { defaultValue: "Actions" })}</TableHead>
            </TableRow>
          </TableHeader>
          <TableBody>
            {pods.length === 0 ? (
              <TableRow>
                <TableCell colSpan={5} className="text-center text-muted-foreground">
                  {t("pod.title")}
                </TableCell>
              </TableRow>
            ) : (
              pods.map((p) => (
                <TableRow key={p.name}>
                  <TableCell className="font-medium">{p.name}</TableCell>
                  <TableCell>
                    <StatusBadge label={p.status} variant={workloadStateVariant(p.status)} />
                  </TableCell>
                  <TableCell>{p.ready}</TableCell>
                  <TableCell>{p.age}</TableCell>
                  <TableCell>
                    <div className="flex gap-1">
                      <Button variant="ghost" size="sm" onClick={() => tool(ROUTES.k8sLog, p)}>
                        <FileText />
                        {t("pod.logs")}
                      </Button>
                      <Button variant="ghost" size="sm" onClick={() => tool(ROUTES.k8sTerminal, p)}>
                        <SquareTerminal />
                        {t("pod.terminal")}
                      </Button>
                    </div>
                  </TableCell>
                </TableRow>
              ))
            )}
          </TableBody>
        </Table>
      </div>
    </Section>
  );
}

/** The events that name the object, only when there are some. */
export function WorkloadEvents({ title, events }: { title: string; events: K8sEventInfo[] }) {
  const { t } = useTranslation("kubernetes");
  const heads = { type: t("workload.type"), reason: t("workload.reason"), message: t("workload.message"), count: t("workload.count"), lastSeen: t("workload.lastSeen") };
  return <EventsSection title={title} events={events} heads={heads} testId="workload-events" />;
}
