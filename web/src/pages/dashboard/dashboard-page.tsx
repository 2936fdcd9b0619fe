// The dashboard: container and image counts, the engine's information and the polled
// resources of all running containers.
import { Box, Cpu, HardDrive, Layers, MemoryStick, Network, Server, Container as ContainerIcon } from "lucide-react";
import { useEffect, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { runtimeKindLabel } from "../../commands/runtime";
import type { SystemInfo } from "../../commands/stats";
import { PageContainer } from "../../components/page-container";
import { ResourceChart } from "../../components/resource-chart";
import { Card } from "../../components/ui/card";
import { formatBytes } from "../../lib/format";
import { cn } from "../../lib/utils";
import { useAppStore, type ResourceSample } from "../../stores/app";
import { DEFAULT_POLLING_RATE } from "../../stores/app/stats";

const DASHBOARD_POLLING_RATE = 2000;

const byteRate = (n: number) => `${formatBytes(n)}/s`;
const percent = (n: number) => `${n.toFixed(1)}%`;

function StatCard({ title, icon, value, detail, tooltip, compact }: { title: string; icon: ReactNode; value: ReactNode; detail: ReactNode; tooltip?: string; compact?: boolean }) {
  return (
    <Card className="flex min-w-0 flex-col gap-1 p-4">
      <div className="flex items-center justify-between text-sm font-medium text-muted-foreground">
        <span className="truncate">{title}</span>
        {icon}
      </div>
      <div className={cn("truncate font-semibold tabular-nums", compact ? "text-lg" : "text-2xl")} title={tooltip}>
        {value}
      </div>
      <div className="truncate text-xs text-muted-foreground">{detail}</div>
    </Card>
  );
}

function CountCards() {
  const { t } = useTranslation();
  const containers = useAppStore.use.containerStats();
  const images = useAppStore.use.imageStats();
  const icon = "size-4 text-muted-foreground";
  return (
    <div className="grid grid-cols-2 gap-4 lg:grid-cols-4" data-testid="count-cards">
      <StatCard
        title={t("dashboard.containers")}
        icon={<ContainerIcon className={icon} />}
        value={<span data-testid="running-count">{containers.running}</span>}
        detail={<span data-testid="total-count">{`${containers.total} ${t("dashboard.ofTotalContainers")}`}</span>}
      />
      <StatCard title={t("dashboard.images")} icon={<Layers className={icon} />} value={images.total} detail={t("dashboard.totalImages")} />
      <StatCard title={t("dashboard.totalImageSize")} icon={<HardDrive className={icon} />} value={formatBytes(images.size)} detail={t("dashboard.totalImageSizeDesc")} />
      <StatCard title={t("dashboard.imagesInUse")} icon={<Box className={icon} />} value={images.in_use} detail={t("dashboard.imagesInUseDesc")} />
    </div>
  );
}

const text = (info: SystemInfo, key: keyof SystemInfo) => {
  const v = info[key];
  return v === undefined || v === null || v === "" ? "N/A" : String(v);
};
const count = (info: SystemInfo, key: keyof SystemInfo) => (typeof info[key] === "number" ? (info[key] as number) : 0);

function EngineCards() {
  const { t } = useTranslation();
  const info = useAppStore.use.dockerInfo();
  const context = useAppStore.use.currentRuntimeContext();
  const icon = "size-4 text-muted-foreground";
  if (!info) {
    return (
      <div className="grid grid-cols-2 gap-4 lg:grid-cols-4">
        {[0, 1, 2, 3].map((i) => (
          <Card key={i} className="p-4 text-sm text-muted-foreground">
            {t("common.loading")}
          </Card>
        ))}
      </div>
    );
  }
  return (
    <div className="grid grid-cols-2 gap-4 lg:grid-cols-4" data-testid="engine-cards">
      <StatCard
        title={context ? runtimeKindLabel(context.detectedKind) : t("dashboard.dockerVersion")}
        icon={<Server className={icon} />}
        value={text(info, "ServerVersion")}
        tooltip={text(info, "ServerVersion")}
        compact
        detail={t("dashboard.apiLine", { os: text(info, "OSType"), arch: text(info, "Architecture") })}
      />
      <StatCard
        title={t("dashboard.storageDriver")}
        icon={<HardDrive className={icon} />}
        value={text(info, "Driver")}
        compact
        detail={t("dashboard.cgroupLine", { driver: text(info, "CgroupDriver") })}
      />
      <StatCard
        title={t("dashboard.systemResources")}
        icon={<Cpu className={icon} />}
        value={t("dashboard.cpuCount", { count: count(info, "NCPU") })}
        compact
        detail={`${t("dashboard.memoryLine")}${formatBytes(count(info, "MemTotal"))}`}
      />
      <StatCard
        title={t("dashboard.operatingSystem")}
        icon={<Server className={icon} />}
        value={text(info, "OperatingSystem")}
        tooltip={text(info, "OperatingSystem")}
        compact
        detail={t("dashboard.kernelLine", { version: text(info, "KernelVersion") })}
      />
    </div>
  );
}

function ChartCard({ title, icon, headline, children }: { title: string; icon: ReactNode; headline: ReactNode; children: ReactNode }) {
  return (
    <Card className="flex min-w-0 flex-col gap-2 p-4">
      <div className="flex items-center justify-between text-sm font-medium text-muted-foreground">
        <span>{title}</span>
        {icon}
      </div>
      <div className="text-sm tabular-nums">{headline}</div>
      {children}
    </Card>
  );
}

function Pair({ a, b }: { a: [string, string]; b: [string, string] }) {
  return (
    <div className="flex flex-wrap gap-x-4 gap-y-1 text-sm">
      <span>
        <span className="text-muted-foreground">{a[0]}: </span>
        <span className="font-semibold">{a[1]}</span>
      </span>
      <span>
        <span className="text-muted-foreground">{b[0]}: </span>
        <span className="font-semibold">{b[1]}</span>
      </span>
    </div>
  );
}

function ResourceCharts() {
  const { t } = useTranslation();
  const stats = useAppStore.use.resourceStats();
  const history = useAppStore.use.resourceHistory();
  const icon = "size-4 text-muted-foreground";
  const time = (v: unknown) => String(v);
  const chart = { data: history, xKey: "time" as const, labelOf: time, height: 160 };
  return (
    <div className="grid grid-cols-1 gap-4 lg:grid-cols-2" data-testid="resource-charts">
      <ChartCard title={t("dashboard.cpuUsage")} icon={<Cpu className={icon} />} headline={<span className="text-2xl font-semibold" data-testid="cpu-headline">{percent(stats?.total_cpu_percent ?? 0)}</span>}>
        <ResourceChart<ResourceSample> {...chart} yDomain={[0, 100]} formatValue={percent} series={[{ key: "cpu", label: t("dashboard.cpuUsage"), color: "var(--color-chart-1)" }]} />
      </ChartCard>
      <ChartCard title={t("dashboard.memoryUsage")} icon={<MemoryStick className={icon} />} headline={<span className="text-2xl font-semibold" data-testid="memory-headline">{formatBytes(stats?.total_memory_usage ?? 0)}</span>}>
        <ResourceChart<ResourceSample> {...chart} formatValue={formatBytes} series={[{ key: "memory", label: t("dashboard.memoryUsage"), color: "var(--color-chart-2)" }]} />
      </ChartCard>
      <ChartCard
        title={t("dashboard.networkIO")}
        icon={<Network className={icon} />}
        headline={<Pair a={[t("dashboard.download"), formatBytes(stats?.total_network_rx ?? 0)]} b={[t("dashboard.upload"), formatBytes(stats?.total_network_tx ?? 0)]} />}
      >
        <ResourceChart<ResourceSample>
          {...chart}
          formatValue={byteRate}
          series={[
            { key: "networkRx", label: t("dashboard.download"), color: "var(--color-chart-1)" },
            { key: "networkTx", label: t("dashboard.upload"), color: "var(--color-chart-2)" },
          ]}
        />
      </ChartCard>
      <ChartCard
        title={t("dashboard.diskIO")}
        icon={<HardDrive className={icon} />}
        headline={<Pair a={[t("dashboard.read"), formatBytes(stats?.total_block_read ?? 0)]} b={[t("dashboard.write"), formatBytes(stats?.total_block_write ?? 0)]} />}
      >
        <ResourceChart<ResourceSample>
          {...chart}
          formatValue={byteRate}
          series={[
            { key: "diskRead", label: t("dashboard.read"), color: "var(--color-chart-3)" },
            { key: "diskWrite", label: t("dashboard.write"), color: "var(--color-chart-4)" },
          ]}
        />
      </ChartCard>
    </div>
  );
}

export default function DashboardPage() {
  const { t } = useTranslation();
  const setRate = useAppStore.use.setResourceStatsPollingRate();

  useEffect(() => {
    setRate(DASHBOARD_POLLING_RATE);
    return () => setRate(DEFAULT_POLLING_RATE);
  }, [setRate]);

  return (
    <PageContainer className="gap-4">
      <div className="flex items-center justify-between">
        <h1 className="text-xl font-semibold tracking-tight">{t("nav.dashboard")}</h1>
      </div>
      <CountCards />
      <EngineCards />
      <ResourceCharts />
    </PageContainer>
  );
}
