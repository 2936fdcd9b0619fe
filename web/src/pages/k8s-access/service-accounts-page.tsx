// The ServiceAccounts page ("/k8s/service-account"): the accounts of the current namespace,
// live, each opening to its secrets, image pull secrets and annotations (all in the row).
import type { K8sServiceAccountInfo } from "../../commands/k8s/config-network";
import { cellColumn, stateless, textColumn } from "../../components/k8s/columns";
import { LiveList } from "../k8s-shared/live-list";
import { Badge } from "../../components/ui/badge";
import { chevronName } from "../k8s-shared/chevron-name";
import { YamlButton } from "./access-parts";

const columns = [
  stateless(cellColumn<K8sServiceAccountInfo>("name", "Name", (a) => a.name, (a) => chevronName(a.name), 260)),
  textColumn<K8sServiceAccountInfo>("namespace", "Namespace", (a) => a.namespace),
  textColumn<K8sServiceAccountInfo>("secrets", "Secrets", (a) => a.secrets.length, 90),
  textColumn<K8sServiceAccountInfo>("age", "Age", (a) => a.age, 80),
];

function Names({ caption, names, none }: { caption: string; names: string[]; none: string }) {
  return (
    <div className="grid gap-1">
      <span className="text-xs text-muted-foreground">{caption}</span>
      {names.length ? (
        <div className="flex flex-wrap gap-1">
          {names.map((n) => (
            <Badge key={n} variant="outline" className="max-w-xs truncate">
              {n}
            </Badge>
          ))}
        </div>
      ) : (
        <span className="text-sm text-muted-foreground">{none}</span>
      )}
    </div>
  );
}

export default function ServiceAccountsPage() {
  return (
    <LiveList<K8sServiceAccountInfo>
      kind="ServiceAccount"
      view="serviceaccount"
      title="ServiceAccounts"
      connectText="Connect a cluster to view ServiceAccounts"
      columns={columns}
      rowId={(a) => `${a.namespace}/${a.name}`}
      emptyText={(ns) => `No ServiceAccounts found in namespace ${ns}`}
      canExpand={() => true}
      renderExpanded={(a) => (
        <div className="grid gap-3">
          <Names caption="Associated Secrets" names={a.secrets} none="No associated secrets" />
          <Names caption="Image Pull Secrets" names={a.imagePullSecrets} none="No image pull secrets" />
          {Object.keys(a.annotations).length > 0 && (
            <Names caption="Annotations" names={Object.entries(a.annotations).map(([k, v]) => `${k}=${v}`)} none="" />
          )}
          <YamlButton resource="v1:serviceaccounts" name={a.name} namespace={a.namespace} />
        </div>
      )}
    />
  );
}
