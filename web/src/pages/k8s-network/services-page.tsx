// The Services page ("/k8s/service"): the services of the current namespace, live, each with
// its hand-over to the port forwarding page where the service can be forwarded.
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import type { ColumnDef } from "@tanstack/react-table";
import type { TFunction } from "i18next";
import { useNavigate } from "react-router";
import { tableLink } from "../../components/table-link";
import type { K8sServiceInfo } from "../../commands/k8s/config-network";
import { ACTIONS_COLUMN_ID } from "../../components/data-table";
import { cellColumn, stateless, textColumn } from "../../components/k8s/columns";
import { detailPath } from "../../components/k8s/detail-parts";
import { LiveList } from "../k8s-shared/live-list";
import { Button } from "../../components/ui/button";
import { WithTooltip } from "../../components/ui/tooltip";
import { ROUTES } from "../../lib/routes";
import { forwardPath, forwardRefusal, portsText } from "./network-rules";

export function ForwardButton({ service }: { service: K8sServiceInfo }) {
  const { t } = useTranslation("kubernetes");
  const navigate = useNavigate();
  const refusal = forwardRefusal(service);
  const button = (
    <Button variant="outline" size="sm" disabled={refusal !== null} onClick={() => navigate(forwardPath(service.name, service.namespace))}>
      {t("service.forward")}
    </Button>
  );
  // A disabled button takes no pointer events: the tooltip hangs on a wrapper.
  return refusal ? (
    <WithTooltip label={t(`service.${refusal}`)}>
      <span tabIndex={0}>{button}</span>
    </WithTooltip>
  ) : (
    button
  );
}

function serviceColumns(t: TFunction<"kubernetes">) {
  const mono = (text: string) => <span className="font-mono text-xs">{text}</span>;
  return [
    stateless(cellColumn<K8sServiceInfo>("name", t("service.name"), (s) => s.name, (s) => (
    tableLink(detailPath(ROUTES.k8sService, s.name, s.namespace), s.name, "text-primary hover:underline")
    ), 240)),
    textColumn<K8sServiceInfo>("type", t("service.type"), (s) => s.serviceType, 110),
    stateless(cellColumn<K8sServiceInfo>("clusterIp", t("service.clusterIp"), (s) => s.clusterIp, (s) => mono(s.clusterIp), 130)),
    stateless(cellColumn<K8sServiceInfo>("ports", t("service.ports"), (s) => portsText(s.ports), (s) => mono(portsText(s.ports)), 220)),
    textColumn<K8sServiceInfo>("age", t("service.age"), (s) => s.age, 80),
    {
      id: ACTIONS_COLUMN_ID,
      header: "",
      size: 100,
      enableSorting: false,
      enableResizing: false,
      cell: ({ row }) => <ForwardButton service={row.original} />,
    } satisfies ColumnDef<K8sServiceInfo, any>,
  ];
}

export default function ServicesPage() {
  const { t } = useTranslation("kubernetes");
  const columns = useMemo(() => serviceColumns(t), [t]);
  return (
    <LiveList<K8sServiceInfo>
      kind="Service"
      view="service"
      title={t("service.title")}
      connectText={t("cluster.connect")}
      columns={columns}
      rowId={(s) => `${s.namespace}/${s.name}`}
      emptyText={() => t("service.noServices")}
    />
  );
}
