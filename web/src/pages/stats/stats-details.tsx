// Per-interface and per-device tables of the statistics page, each in a section that opens and closes.
import { ChevronDown } from "lucide-react";
import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { ContainerStatsReading } from "../../commands/stats";
import { Card } from "../../components/ui/card";
import { Collapsible, CollapsibleContent, CollapsibleTrigger } from "../../components/ui/layout-primitives";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "../../components/ui/table";
import { formatBytes } from "../../lib/format";
import { cn } from "../../lib/utils";
import { blockTotals, deviceId, deviceRows, interfaceRows, networkTotals } from "./reading-figures";

const byteRate = (n: number) => `${formatBytes(n)}/s`;

function Section({ title, names, summary, columns, rows }: { title: string; names: string[]; summary: ReactNode; columns: string[]; rows: ReactNode[][] }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(true);
  return (
    <Card className="min-w-0">
      <Collapsible open={open} onOpenChange={setOpen}>
        <CollapsibleTrigger className="flex w-full items-center gap-2 px-4 py-3 text-left text-sm">
          <ChevronDown className={cn("size-4 shrink-0 transition-transform", !open && "-rotate-90")} />
          <span className="font-semibold">{title}</span>
          {names.length > 0 && <span className="truncate text-muted-foreground">{`— ${names.join(", ")}`}</span>}
          <span className="ml-auto whitespace-nowrap text-xs tabular-nums text-muted-foreground">{summary}</span>
        </CollapsibleTrigger>
        <CollapsibleContent>
          <div className="overflow-x-auto border-t">
            <Table>
              <TableHeader>
                <TableRow>
                  {columns.map((c) => (
                    <TableHead key={c} className="whitespace-nowrap">
                      {c}
                    </TableHead>
                  ))}
                </TableRow>
              </TableHeader>
              <TableBody>
                {rows.length === 0 ? (
                  <TableRow>
                    <TableCell colSpan={columns.length} className="text-center text-muted-foreground">
                      {t("stats.noData")}
                    </TableCell>
                  </TableRow>
                ) : (
                  rows.map((cells, i) => (
                    <TableRow key={i}>
                      {cells.map((cell, j) => (
                        <TableCell key={j} className="whitespace-nowrap tabular-nums">
                          {cell}
                        </TableCell>
                      ))}
                    </TableRow>
                  ))
                )}
              </TableBody>
            </Table>
          </div>
        </CollapsibleContent>
      </Collapsible>
    </Card>
  );
}

interface DetailsProps {
  reading: ContainerStatsReading;
  before?: ContainerStatsReading;
  seconds: number;
}

export function NetworkDetails({ reading, before, seconds }: DetailsProps) {
  const { t, i18n } = useTranslation();
  const grouped = new Intl.NumberFormat(i18n.language);
  const totals = networkTotals(reading.networks);
  const rows = interfaceRows(reading, before, seconds).map((r) => [
    r.name,
    byteRate(r.rxRate),
    byteRate(r.txRate),
    formatBytes(r.rxBytes),
    formatBytes(r.txBytes),
    `${r.rxPacketRate.toFixed(2)} / ${r.txPacketRate.toFixed(2)} pkg/s`,
    `${grouped.format(r.rxPackets)} / ${grouped.format(r.txPackets)}`,
    `${r.rxErrors} / ${r.txErrors}`,
    `${r.rxDropped} / ${r.txDropped}`,
  ]);
  return (
    <Section
      title={t("stats.networkDetails")}
      names={Object.keys(reading.networks ?? {})}
      summary={`↓ ${formatBytes(totals.rx)} ↑ ${formatBytes(totals.tx)}`}
      columns={[
        t("stats.interface"),
        t("stats.receiveRate"),
        t("stats.transmitRate"),
        t("stats.totalReceived"),
        t("stats.totalTransmitted"),
        t("stats.packetsRate"),
        t("stats.totalPackets"),
        t("stats.errors"),
        t("stats.dropped"),
      ]}
      rows={rows}
    />
  );
}

export function DiskDetails({ reading, before, seconds }: DetailsProps) {
  const { t } = useTranslation();
  const entries = reading.blkio_stats?.io_service_bytes_recursive ?? [];
  const totals = blockTotals(entries);
  const rows = deviceRows(reading, before, seconds).map((r) => [r.device, byteRate(r.readRate), byteRate(r.writeRate), formatBytes(r.read), formatBytes(r.write)]);
  return (
    <Section
      title={t("stats.diskDetails")}
      names={[...new Set(entries.map(deviceId))]}
      summary={`R ${formatBytes(totals.read)} W ${formatBytes(totals.write)}`}
      columns={[t("stats.device"), t("stats.readRate"), t("stats.writeRate"), t("stats.totalRead"), t("stats.totalWrite")]}
      rows={rows}
    />
  );
}
