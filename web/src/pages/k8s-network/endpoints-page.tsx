// The Endpoints page ("/k8s/endpoint"): the endpoints of the current namespace, live (they
// follow pod readiness), each opening to its addresses, ready ones filled.
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import type { K8sEndpointInfo } from "../../commands/k8s/config-network";
import { cellColumn, stateless, textColumn } from "../../components/k8s/columns";
import { LiveList } from "../k8s-shared/live-list";
import { Badge } from "../../components/ui/badge";
import { cn } from "../../lib/utils";
import { chevronName } from "../k8s-shared/chevron-name";
import { addressBadge, addressSummary } from "./network-rules";

export default function EndpointsPage() {
  const { t } = useTranslation("kubernetes");
  const columns = useMemo(
    () => [
      stateless(cellColumn<K8sEndpointInfo>("name", t("endpoint.name"), (e) => e.name, (e) => chevronName(e.name), 240)),
      stateless(cellColumn<K8sEndpointInfo>("service", t("endpoint.service"), (e) => e.serviceName ?? "", (e) => <span className="font-mono text-xs">{e.serviceName ?? "-"}</span>, 200)),
      stateless(cellColumn<K8sEndpointInfo>("addresses", t("endpoint.addresses"), addressSummary, (e) => <span className="font-mono text-xs">{addressSummary(e)}</span>, 320)),
      textColumn<K8sEndpointInfo>("age", t("endpoint.age"), (e) => e.age, 80),
    ],
    [t],
  );
  return (
    <LiveList<K8sEndpointInfo>
      kind="Endpoints"
      view="endpoints"
      title={t("endpoint.title")}
      connectText={t("cluster.connect")}
      columns={columns}
      rowId={(e) => `${e.namespace}/${e.name}`}
      emptyText={() => t("endpoint.noEndpoints")}
      canExpand={() => true}
      renderExpanded={(e) => (
        <div className="grid gap-2 rounded-md bg-muted/50 p-2">
          <span className="text-xs font-semibold">{t("endpoint.addressList")}</span>
          <div className="flex flex-wrap gap-1">
            {e.addresses.map((a, i) => (
              <Badge key={i} variant={a.ready ? "default" : "outline"} className={cn("font-mono", !a.ready && "opacity-80")}>
                {addressBadge(a)}
              </Badge>
            ))}
          </div>
        </div>
      )}
    />
  );
}
