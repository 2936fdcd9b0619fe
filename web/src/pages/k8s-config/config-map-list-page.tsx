// The ConfigMaps page ("/k8s/config-map"): the config maps of the current namespace, live.
import { tableLink } from "../../components/table-link";
import type { K8sConfigMapInfo } from "../../commands/k8s/config-network";
import { cellColumn, stateless, textColumn } from "../../components/k8s/columns";
import { detailPath } from "../../components/k8s/detail-parts";
import { LiveList } from "../k8s-shared/live-list";
import { ROUTES } from "../../lib/routes";

const columns = [
  stateless(cellColumn<K8sConfigMapInfo>("name", "Name", (c) => c.name, (c) => (
  tableLink(detailPath(ROUTES.k8sConfigMap, c.name, c.namespace), c.name, "text-primary hover:underline")
  ), 280)),
  textColumn<K8sConfigMapInfo>("namespace", "Namespace", (c) => c.namespace),
  textColumn<K8sConfigMapInfo>("keys", "Keys", (c) => c.dataCount, 80),
  textColumn<K8sConfigMapInfo>("age", "Age", (c) => c.age, 80),
];

export default function ConfigMapListPage() {
  return (
    <LiveList<K8sConfigMapInfo>
      kind="ConfigMap"
      view="configmap"
      title="ConfigMaps"
      connectText="Connect a cluster to view ConfigMaps"
      columns={columns}
      rowId={(c) => `${c.namespace}/${c.name}`}
      emptyText={() => "No ConfigMaps found"}
    />
  );
}
