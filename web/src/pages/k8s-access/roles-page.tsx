// The Roles page ("/k8s/role"): the roles of the current namespace, live, each opening to its
// rules, loaded on its first expansion.
import type { K8sRoleInfo, K8sRoleRules } from "../../commands/k8s/config-network";
import { k8sRoleCommands } from "../../commands/k8s/config-network";
import { cellColumn, stateless, textColumn } from "../../components/k8s/columns";
import { useLazyDetails } from "../k8s-shared/lazy-details";
import { LiveList } from "../k8s-shared/live-list";
import { useAppStore } from "../../stores/app";
import { chevronName } from "../k8s-shared/chevron-name";
import { RulesPart, YamlButton } from "./access-parts";
import { rowKey } from "./access-rules";

const columns = [
  stateless(cellColumn<K8sRoleInfo>("name", "Name", (r) => r.name, (r) => chevronName(r.name), 260)),
  textColumn<K8sRoleInfo>("namespace", "Namespace", (r) => r.namespace ?? "-"),
  textColumn<K8sRoleInfo>("rules", "Rules", (r) => r.rulesCount, 80),
  textColumn<K8sRoleInfo>("age", "Age", (r) => r.age, 80),
];

export default function RolesPage() {
  const cluster = useAppStore.use.currentK8sClusterId();
  const selected = useAppStore.use.currentK8sNamespace();
  const details = useLazyDetails<K8sRoleRules>();
  return (
    <LiveList<K8sRoleInfo>
      kind="Role"
      view="role"
      title="Roles"
      connectText="Connect a cluster to view Roles"
      columns={columns}
      rowId={(r) => rowKey(r, selected)}
      emptyText={(ns) => `No Roles found in namespace ${ns}`}
      canExpand={() => true}
      renderExpanded={(r) => {
        const key = rowKey(r, selected);
        const ns = key.slice(0, key.length - r.name.length - 1);
        return (
          <div className="grid gap-3">
            <RulesPart details={details} rowKey={key} load={() => k8sRoleCommands.getRoleRules(cluster ?? "", ns, r.name)} failure="Failed to load role rules: " />
            <YamlButton resource="rbac.authorization.k8s.io/v1:roles" name={r.name} namespace={ns} />
          </div>
        );
      }}
    />
  );
}
