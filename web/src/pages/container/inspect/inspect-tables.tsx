// The tables of the inspect page: a titled section, key-value tables and the resource grid.
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { ContainerMount, ContainerNetwork } from "../../../commands/container";
import { StickyHeading } from "../../../components/sticky-heading";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "../../../components/ui/table";
import { cpuLimit, healthcheckText, memoryLimit, mountRow, orDash, type InspectRecord } from "./inspect-rules";

export function InspectSection({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="relative">
      <StickyHeading>{title}</StickyHeading>
      <div className="rounded-lg border">{children}</div>
    </section>
  );
}

function SimpleTable({ head, rows }: { head: string[]; rows: { key: string; cells: ReactNode[] }[] }) {
  return (
    <Table className="table-fixed">
      <TableHeader>
        <TableRow className="hover:bg-transparent">
          {head.map((h) => (
            <TableHead key={h}>{h}</TableHead>
          ))}
        </TableRow>
      </TableHeader>
      <TableBody>
        {rows.map((row) => (
          <TableRow key={row.key}>
            {row.cells.map((cell, i) => (
              <TableCell key={i} className="font-mono text-xs">
                {cell}
              </TableCell>
            ))}
          </TableRow>
        ))}
      </TableBody>
    </Table>
  );
}

export function KeyValueTable({ entries }: { entries: [string, string][] }) {
  const { t } = useTranslation();
  return (
    <SimpleTable
      head={[t("containerInspect.kv.key"), t("containerInspect.kv.value")]}
      rows={entries.map(([k, v], i) => ({ key: `${k}-${i}`, cells: [<span title={k}>{k}</span>, <span title={v}>{v}</span>] }))}
    />
  );
}

export function NetworksTable({ networks }: { networks: [string, ContainerNetwork][] }) {
  const { t } = useTranslation();
  return (
    <SimpleTable
      head={[t("containerInspect.networks.name"), t("containerInspect.networks.ip"), t("containerInspect.networks.gateway"), t("containerInspect.networks.mac")]}
      rows={networks.map(([name, n]) => ({ key: name, cells: [orDash(name), orDash(n.IPAddress), orDash(n.Gateway), orDash(n.MacAddress)] }))}
    />
  );
}

export function MountsTable({ mounts }: { mounts: ContainerMount[] }) {
  const { t } = useTranslation();
  return (
    <SimpleTable
      head={[t("containerInspect.mounts.type"), t("containerInspect.mounts.source"), t("containerInspect.mounts.destination"), t("containerInspect.mounts.rw")]}
      rows={mounts.map((m, i) => {
        const row = mountRow(m);
        return { key: String(i), cells: [row.type, <span title={row.fullSource}>{row.source}</span>, row.destination, row.rw] };
      })}
    />
  );
}

export function ResourcesGrid({ inspect }: { inspect: InspectRecord }) {
  const { t } = useTranslation();
  const host = inspect.HostConfig;
  const cpu = cpuLimit(host);
  const noLimit = t("containerInspect.resources.noLimit");
  const health = healthcheckText(inspect.Config?.Healthcheck);
  const items: [string, string][] = [
    [t("containerInspect.resources.cpu"), cpu.key === "noLimit" ? noLimit : t(`containerInspect.resources.${cpu.key}`, cpu)],
    [t("containerInspect.resources.memory"), memoryLimit(host, "memory") ?? noLimit],
    [t("containerInspect.resources.swap"), memoryLimit(host, "swap") ?? noLimit],
  ];
  if (health !== null) items.push([t("containerInspect.resources.healthcheck"), health]);
  return (
    <dl className="grid grid-cols-[10rem_1fr] gap-x-4 gap-y-2 p-3 text-sm">
      {items.map(([label, value]) => (
        <div key={label} className="contents">
          <dt className="text-muted-foreground">{label}</dt>
          <dd className="break-all font-mono text-xs leading-5">{value}</dd>
        </div>
      ))}
    </dl>
  );
}
