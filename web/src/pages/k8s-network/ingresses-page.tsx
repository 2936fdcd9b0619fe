// The Ingresses page ("/k8s/ingress"): the ingresses of the current namespace, live, each
// name opening its detail.
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { tableLink } from "../../components/table-link";
import type { K8sIngressInfo } from "../../commands/k8s/config-network";
import { cellColumn, stateless, textColumn } from "../../components/k8s/columns";
import { detailPath } from "../../components/k8s/detail-parts";
import { LiveList } from "../k8s-shared/live-list";
import { ROUTES } from "../../lib/routes";

export default function IngressesPage() {
  const { t } = useTranslation("kubernetes");
  const columns = useMemo(
    () => [
      stateless(cellColumn<K8sIngressInfo>("name", t("ingress.name"), (i) => i.name, (i) => (
        tableLink(detailPath(ROUTES.k8sIngress, i.name, i.namespace), i.name, "font-mono text-xs text-primary hover:underline")
      ), 220)),
      textColumn<K8sIngressInfo>("class", t("ingress.class"), (i) => i.class ?? "-", 110),
      stateless(cellColumn<K8sIngressInfo>("hosts", t("ingress.hosts"), (i) => i.hosts.join(", "), (i) => <span title={i.hosts.join(", ")}>{i.hosts.join(", ")}</span>, 240)),
      stateless(cellColumn<K8sIngressInfo>("address", t("ingress.address"), (i) => i.address, (i) => <span className="font-mono text-xs">{i.address || "-"}</span>, 150)),
      textColumn<K8sIngressInfo>("ports", t("ingress.ports"), (i) => i.ports, 90),
      textColumn<K8sIngressInfo>("age", t("ingress.age"), (i) => i.age, 80),
    ],
    [t],
  );
  return (
    <LiveList<K8sIngressInfo>
      kind="Ingress"
      view="ingress"
      title={t("ingress.title")}
      connectText={t("cluster.connect")}
      columns={columns}
      rowId={(i) => `${i.namespace}/${i.name}`}
      emptyText={() => t("ingress.noIngresses")}
    />
  );
}
