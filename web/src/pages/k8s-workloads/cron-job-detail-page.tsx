// A cron job's page ("/k8s/cron-job/NAME?namespace=NS"): its schedule, policy and history
// limits, labels, annotations, the recent jobs its schedule made, its events and YAML, with
// Suspend or Resume and Trigger in the header.
import { useCallback, useEffect } from "react";
import { useTranslation } from "react-i18next";
import { useParams, useSearchParams } from "react-router";
import type { K8sJobInfo } from "../../commands/k8s/workloads";
import { DetailPlaceholder, Section, Tiles } from "../../components/k8s/detail-parts";
import { PageContainer } from "../../components/page-container";
import { RefreshButton } from "../../components/refresh-button";
import { StatusBadge, type BadgeVariant } from "../../components/status-badge";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "../../components/ui/table";
import { dash } from "../../lib/format";
import { useAppStore } from "../../stores/app";
import { CronJobButtons } from "./cron-job-buttons";
import { WorkloadEvents, WorkloadHeader, WorkloadPairs, WorkloadTabs } from "./detail-parts";

/** The badge of a recent job's status: done, under way, failed (a warning), anything else plain. */
export function recentJobVariant(status: string): BadgeVariant {
  const s = status.toLowerCase();
  if (s === "complete" || s === "succeeded") return "default";
  if (s === "running" || s === "pending") return "secondary";
  if (s === "failed" || s === "error") return "warning";
  return "outline";
}

function RecentJobs({ jobs }: { jobs: K8sJobInfo[] }) {
  const { t } = useTranslation("kubernetes");
  if (!jobs.length) return null;
  return (
    <Section title={t("cronJob.recentJobs")}>
      <div className="rounded-md border" data-testid="recent-jobs">
        <Table>
          <TableHeader>
            <TableRow>
              <TableHead>{t("workload.name")}</TableHead>
              <TableHead>{t("job.completions")}</TableHead>
              <TableHead>{t("job.duration")}</TableHead>
              <TableHead>{t("workload.status")}</TableHead>
            </TableRow>
          </TableHeader>
          <TableBody>
            {jobs.map((j) => (
              <TableRow key={j.name}>
                <TableCell className="font-medium">{j.name}</TableCell>
                <TableCell>{j.completions}</TableCell>
                <TableCell>{dash(j.duration)}</TableCell>
                <TableCell>
                  <StatusBadge label={j.status} variant={recentJobVariant(j.status)} />
                </TableCell>
              </TableRow>
            ))}
          </TableBody>
        </Table>
      </div>
    </Section>
  );
}

export default function CronJobDetailPage() {
  const { t } = useTranslation("kubernetes");
  const name = useParams().name ?? "";
  const [params] = useSearchParams();
  const namespace = params.get("namespace") || "default";
  const clusterId = useAppStore.use.currentK8sClusterId();
  const stored = useAppStore.use.selectedCronJobDetail();
  const fetchDetail = useAppStore.use.fetchCronJobDetail();
  const load = useCallback(() => fetchDetail(namespace, name), [fetchDetail, namespace, name]);
  useEffect(() => {
    if (name && clusterId) void load();
  }, [load, name, clusterId]);

  const d = stored && stored.name === name && stored.namespace === namespace ? stored : null;
  if (!d) return <DetailPlaceholder text={t("cronJob.title")} />;
  return (
    <PageContainer className="gap-4 overflow-y-auto">
      <WorkloadHeader
        title={d.name}
        badge={<StatusBadge label={d.suspend ? t("cronJob.suspended") : t("cronJob.active")} variant={d.suspend ? "secondary" : "default"} />}
        actions={
          <>
            <CronJobButtons cronJob={d} variant="outline" after={load} />
            <RefreshButton onRefresh={load} />
          </>
        }
      />
      <WorkloadTabs
        overview={
          <>
            <Tiles
              testId="cron-job-fields"
              items={[
                [t("workload.namespace"), d.namespace],
                [t("cronJob.schedule"), d.schedule],
                [t("cronJob.concurrencyPolicy"), d.concurrencyPolicy],
                [t("cronJob.active"), d.active],
                [t("cronJob.lastSchedule"), dash(d.lastSchedule)],
                [t("cronJob.successfulJobsHistoryLimit"), d.successfulJobsHistoryLimit],
                [t("cronJob.failedJobsHistoryLimit"), d.failedJobsHistoryLimit],
                [t("workload.age"), d.age],
              ]}
            />
            <WorkloadPairs title={t("workload.labels")} pairs={d.labels} testId="labels" />
            <WorkloadPairs title={t("workload.annotations")} pairs={d.annotations} testId="annotations" />
            <RecentJobs jobs={d.recentJobs} />
            <WorkloadEvents title={t("workload.events")} events={d.events} />
          </>
        }
        yaml={{ clusterId, apiVersion: "batch/v1", resourceType: "cronjobs", name, namespace, onApplied: () => void load() }}
      />
    </PageContainer>
  );
}
