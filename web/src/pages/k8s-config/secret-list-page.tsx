// The Secrets page ("/k8s/secret"): the secrets of the current namespace, live, as rows only
// (the feed's secret view carries no value).
import { tableLink } from "../../components/table-link";
import type { K8sSecretInfo } from "../../commands/k8s/config-network";
import { cellColumn, stateless, textColumn } from "../../components/k8s/columns";
import { detailPath } from "../../components/k8s/detail-parts";
import { LiveList } from "../k8s-shared/live-list";
import { ROUTES } from "../../lib/routes";

const columns = [
  stateless(cellColumn<K8sSecretInfo>("name", "Name", (s) => s.name, (s) => (
  tableLink(detailPath(ROUTES.k8sSecret, s.name, s.namespace), s.name, "text-primary hover:underline")
  ), 280)),
  textColumn<K8sSecretInfo>("namespace", "Namespace", (s) => s.namespace),
  textColumn<K8sSecretInfo>("type", "Type", (s) => s.type, 220),
  textColumn<K8sSecretInfo>("keys", "Keys", (s) => s.dataCount, 80),
  textColumn<K8sSecretInfo>("age", "Age", (s) => s.age, 80),
];

export default function SecretListPage() {
  return (
    <LiveList<K8sSecretInfo>
      kind="Secret"
      view="secret"
      title="Secrets"
      connectText="Connect a cluster to view Secrets"
      columns={columns}
      rowId={(s) => `${s.namespace}/${s.name}`}
      emptyText={() => "No Secrets found"}
    />
  );
}
