// The four cards of the statistics page: CPU, memory, network and disk.
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { ContainerStatsReading } from "../../commands/stats";
import { ResourceChart, type ChartSeries } from "../../components/resource-chart";
import { Card } from "../../components/ui/card";
import { formatBytes, formatClock, formatRate } from "../../lib/format";
import { Gauge } from "./gauge";
import { cpuPercent, cpuSplit, memoryFigures, pidsText } from "./reading-figures";
import type { StatsPoint } from "./stats-history";

const chartTime = (v: unknown) => formatClock(Number(v));
const byteRate = (n: number) => `${formatBytes(n)}/s`;

function Labelled({ label, children }: { label: string; children: ReactNode }) {
  return (
    <span className="whitespace-nowrap">
      <span className="text-muted-foreground">{label}: </span>
      <span className="font-medium tabular-nums">{children}</span>
    </span>
  );
}

function StatsCard({ title, aside, children, footer }: { title: string; aside?: ReactNode; children: ReactNode; footer?: ReactNode }) {
  return (
    <Card className="flex min-w-0 flex-col gap-3 p-4">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <span className="text-sm font-semibold">{title}</span>
        <div className="flex flex-wrap gap-3 text-xs">{aside}</div>
      </div>
      {children}
      {footer && <div className="flex flex-wrap gap-x-4 gap-y-1 border-t pt-2 text-xs">{footer}</div>}
    </Card>
  );
}

export function CpuCard({ reading, points }: { reading: ContainerStatsReading; points: StatsPoint[] }) {
  const { t } = useTranslation();
  const percent = cpuPercent(reading);
  const split = cpuSplit(reading);
  const online = reading.cpu_stats?.online_cpus ?? 0;
  return (
    <StatsCard
      title={t("stats.cpuUsage")}
      aside={
        <>
          <Labelled label={t("stats.cpus")}>{online > 0 ? online : 1}</Labelled>
          <Labelled label={t("stats.procs")}>{reading.pids_stats?.current ?? "-"}</Labelled>
        </>
      }
      footer={
        <>
          <Labelled label={t("stats.user")}>{`${split.user.toFixed(1)}%`}</Labelled>
          <Labelled label={t("stats.kernel")}>{`${split.kernel.toFixed(1)}%`}</Labelled>
          <Labelled label={t("stats.throttled")}>{reading.cpu_stats?.throttling_data?.throttled_periods ?? 0}</Labelled>
          <Labelled label={t("stats.pids")}>{pidsText(reading)}</Labelled>
        </>
      }
    >
      <div className="flex items-center gap-4">
        <Gauge percent={percent} color="var(--color-chart-1)" label={t("stats.cpuUsage")} />
        <div className="min-w-0 flex-1">
          <ResourceChart<StatsPoint>
            data={points}
            xKey="timestamp"
            labelOf={chartTime}
            yDomain={[0, 100]}
            formatValue={(n) => `${n.toFixed(1)}%`}
            series={[{ key: "cpuPercent", label: t("stats.cpuUsage"), color: "var(--color-chart-1)" }]}
          />
        </div>
      </div>
    </StatsCard>
  );
}

export function MemoryCard({ reading, points }: { reading: ContainerStatsReading; points: StatsPoint[] }) {
  const { t } = useTranslation();
  const m = memoryFigures(reading);
  return (
    <StatsCard
      title={t("stats.memory")}
      aside={<span className="font-medium tabular-nums" data-testid="memory-used">{`${formatBytes(m.used)} / ${m.limit === null ? "-" : formatBytes(m.limit)}`}</span>}
      footer={
        <>
          <Labelled label={t("stats.active")}>{formatBytes(m.active)}</Labelled>
          <Labelled label={t("stats.cache")}>{formatBytes(m.cache)}</Labelled>
          <Labelled label={t("stats.shared")}>{formatBytes(m.shared)}</Labelled>
          {m.swap !== null && <Labelled label={t("stats.swap")}>{formatBytes(m.swap)}</Labelled>}
        </>
      }
    >
      <div className="flex items-center gap-4">
        <Gauge percent={m.percent} color="var(--color-chart-2)" label={t("stats.memory")} />
        <div className="min-w-0 flex-1">
          <ResourceChart<StatsPoint>
            data={points}
            xKey="timestamp"
            labelOf={chartTime}
            formatValue={formatBytes}
            series={[{ key: "memoryUsed", label: t("stats.memory"), color: "var(--color-chart-2)" }]}
          />
        </div>
      </div>
    </StatsCard>
  );
}

function RateFigure({ label, value, testId }: { label: string; value: number; testId?: string }) {
  const rate = formatRate(value);
  return (
    <span className="whitespace-nowrap" data-testid={testId}>
      <span className="text-muted-foreground">{label}: </span>
      <span className="text-sm font-semibold tabular-nums">{rate.value}</span> <span className="text-[10px] text-muted-foreground">{rate.unit}</span>
    </span>
  );
}

/** Network or disk: two rates of the last point and their chart (the second series dashed). */
export function IoCard({
  title,
  points,
  series,
  testId,
}: {
  title: string;
  points: StatsPoint[];
  series: [ChartSeries<StatsPoint>, ChartSeries<StatsPoint>];
  testId: string;
}) {
  const last = points.at(-1);
  return (
    <StatsCard
      title={title}
      aside={
        <>
          <RateFigure label={series[0].label} value={last ? Number(last[series[0].key]) : 0} testId={`${testId}-first`} />
          <RateFigure label={series[1].label} value={last ? Number(last[series[1].key]) : 0} testId={`${testId}-second`} />
        </>
      }
    >
      <ResourceChart<StatsPoint> data={points} xKey="timestamp" labelOf={chartTime} formatValue={byteRate} series={series} height={120} />
    </StatsCard>
  );
}
