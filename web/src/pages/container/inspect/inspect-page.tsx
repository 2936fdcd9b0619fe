// The inspect page ("/info"): the selected container's summary and configuration, from its
// list record and its inspect record.
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { LoaderCircle } from "lucide-react";
import { containerCommands } from "../../../commands/container";
import { PageContainer } from "../../../components/page-container";
import { Badge } from "../../../components/ui/badge";
import { Card } from "../../../components/ui/card";
import { formatTimestamp } from "../../../lib/format";
import { cn } from "../../../lib/utils";
import { useAppStore } from "../../../stores/app";
import { useSettingsStore } from "../../../stores/settings-store";
import { shortId } from "../list/container-rules";
import { capitalize, commandText, displayName, splitEnv, type InspectRecord } from "./inspect-rules";
import { ContainerPortsTable } from "../tunnels/container-ports-table";
import { InspectSection, KeyValueTable, MountsTable, NetworksTable, ResourcesGrid } from "./inspect-tables";

interface Loaded {
  id: string;
  record?: InspectRecord;
}

function SummaryCard({ label, value, className }: { label: string; value: string; className?: string }) {
  return (
    <Card className="min-w-0 px-4 py-3">
      <div className="text-xs text-muted-foreground">{label}</div>
      <div className={cn("mt-1 truncate text-sm font-medium", className)} title={value}>
        {value}
      </div>
    </Card>
  );
}

export default function InspectPage() {
  const { t } = useTranslation();
  const selectedId = useSettingsStore((s) => s.lastSelectedContainerId);
  const containers = useAppStore.use.containers();
  const listsRead = useAppStore.use.containersRead();
  const listed = useMemo(() => (selectedId ? containers.find((c) => c.Id === selectedId) : undefined), [containers, selectedId]);
  const [loaded, setLoaded] = useState<Loaded | null>(null);

  // Read again for every list read (the list record may be unchanged while the rest of the
  // configuration is not); the last answer for the current container wins.
  useEffect(() => {
    if (!listed) return;
    const id = listed.Id;
    let current = true;
    containerCommands.inspectContainerConfig(id).then(
      (record) => current && setLoaded({ id, record: record as InspectRecord }),
      () => current && setLoaded((prev) => (prev?.id === id ? prev : { id })),
    );
    return () => {
      current = false;
    };
  }, [listed, listsRead]);

  const title = <h1 className="sr-only">{t("nav.inspect")}</h1>;
  if (!listed)
    return (
      <PageContainer>
        {title}
        <div className="flex flex-1 items-center justify-center text-sm text-muted-foreground">{t("nav.noContainer")}</div>
      </PageContainer>
    );

  const mine = loaded?.id === listed.Id ? loaded : null;
  if (!mine)
    return (
      <PageContainer>
        {title}
        <div className="flex flex-1 items-center justify-center">
          <LoaderCircle className="size-6 animate-spin text-muted-foreground" />
        </div>
      </PageContainer>
    );

  const inspect = mine.record;
  const state = listed.State ?? "";
  const health = inspect?.State?.Health?.Status;
  const command = commandText(inspect, listed);
  const networks = Object.entries(inspect?.NetworkSettings?.Networks ?? listed.NetworkSettings?.Networks ?? {});
  const mounts = inspect?.Mounts ?? [];
  const env = splitEnv(inspect?.Config?.Env);
  const labels = Object.entries(inspect?.Config?.Labels ?? listed.Labels ?? {});

  return (
    <PageContainer className="overflow-y-auto">
      {title}
      <div className="flex flex-wrap items-center gap-2 pb-4">
        <span className="text-xl font-semibold tracking-tight">{displayName(listed, t("containerInspect.unnamed"))}</span>
        <Badge variant={state === "running" ? "default" : "secondary"}>{capitalize(state)}</Badge>
        <span className="font-mono text-xs text-muted-foreground">{shortId(listed.Id)}</span>
      </div>
      <div className="grid grid-cols-2 gap-3 pb-4 lg:grid-cols-4">
        <SummaryCard label={t("containerInspect.image")} value={inspect?.Config?.Image || listed.Image || "-"} />
        <SummaryCard label={t("containerInspect.created")} value={formatTimestamp((listed.Created ?? 0) * 1000)} />
        <SummaryCard label={t("containerInspect.restartPolicy")} value={inspect?.HostConfig?.RestartPolicy?.Name || "-"} />
        <SummaryCard
          label={t("containerInspect.health")}
          value={health || "-"}
          className={cn(health === "healthy" && "text-green-600 dark:text-green-400", health === "unhealthy" && "text-destructive")}
        />
      </div>
      <div className="grid gap-4 pb-2">
        {command && (
          <InspectSection title={t("containerInspect.sections.command")}>
            <pre className="overflow-x-auto whitespace-pre-wrap break-all bg-muted/40 p-3 font-mono text-xs">{command}</pre>
          </InspectSection>
        )}
        {!!listed.Ports?.length && <ContainerPortsTable containerId={listed.Id} ports={listed.Ports} />}
        {networks.length > 0 && (
          <InspectSection title={t("containerInspect.sections.networks")}>
            <NetworksTable networks={networks} />
          </InspectSection>
        )}
        {mounts.length > 0 && (
          <InspectSection title={t("containerInspect.sections.mounts")}>
            <MountsTable mounts={mounts} />
          </InspectSection>
        )}
        {inspect?.HostConfig && (
          <InspectSection title={t("containerInspect.sections.resources")}>
            <ResourcesGrid inspect={inspect} />
          </InspectSection>
        )}
        {env.length > 0 && (
          <InspectSection title={t("containerInspect.sections.env")}>
            <KeyValueTable entries={env} />
          </InspectSection>
        )}
        {labels.length > 0 && (
          <InspectSection title={t("containerInspect.sections.labels")}>
            <KeyValueTable entries={labels} />
          </InspectSection>
        )}
      </div>
    </PageContainer>
  );
}
