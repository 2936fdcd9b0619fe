// The expanded part of a container row: ports, command, networks, mounts and labels.
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { ContainerSummary } from "../../../commands/container";
import { Badge } from "../../../components/ui/badge";
import { labelTexts, mountFields, portDetail } from "./container-rules";

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="grid grid-cols-[7rem_1fr] items-start gap-2 py-1">
      <div className="pt-0.5 text-xs font-medium text-muted-foreground">{title}</div>
      <div className="flex min-w-0 flex-wrap gap-1">{children}</div>
    </div>
  );
}

const badge = (text: string, key: string | number) => (
  <Badge key={key} variant="outline" className="max-w-full truncate font-mono font-normal">
    {text}
  </Badge>
);

export function ContainerDetails({ container }: { container: ContainerSummary }) {
  const { t } = useTranslation();
  const networks = Object.entries(container.NetworkSettings?.Networks ?? {});
  const labels = labelTexts(container.Labels);
  return (
    <div className="cursor-default whitespace-normal text-sm" onClick={(e) => e.stopPropagation()}>
      {!!container.Ports?.length && <Section title={t("containerList.details.ports")}>{container.Ports.map((p, i) => badge(portDetail(p), i))}</Section>}
      {container.Command && (
        <Section title={t("containerList.details.command")}>
          <code className="break-all rounded bg-muted px-1.5 py-0.5 font-mono text-xs">{container.Command}</code>
        </Section>
      )}
      {networks.length > 0 && (
        <Section title={t("containerList.details.networks")}>
          <div className="grid gap-1">
            {networks.map(([name, n]) => (
              <div key={name} className="flex flex-wrap items-center gap-1">
                <span className="mr-1 font-medium">{name}</span>
                {n.IPAddress && badge(t("containerList.details.ip", { value: n.IPAddress }), "ip")}
                {n.Gateway && badge(t("containerList.details.gateway", { value: n.Gateway }), "gw")}
                {n.MacAddress && badge(t("containerList.details.mac", { value: n.MacAddress }), "mac")}
              </div>
            ))}
          </div>
        </Section>
      )}
      {!!container.Mounts?.length && (
        <Section title={t("containerList.details.mounts")}>
          <div className="grid gap-1">
            {container.Mounts.map((m, i) => (
              <div key={i} className="flex flex-wrap gap-1">
                {mountFields(m).map((text, j) => badge(text, j))}
              </div>
            ))}
          </div>
        </Section>
      )}
      {labels.length > 0 && <Section title={t("containerList.details.labels")}>{labels.map((text) => badge(text, text))}</Section>}
    </div>
  );
}
