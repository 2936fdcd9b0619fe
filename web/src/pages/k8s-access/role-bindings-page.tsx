// The RoleBindings page ("/k8s/role-binding"): the bindings of the current namespace, live,
// each opening to its role reference and subjects, loaded on its first expansion.
import type { K8sRoleBindingDetail, K8sRoleBindingInfo } from "../../commands/k8s/config-network";
import { k8sRoleBindingCommands } from "../../commands/k8s/config-network";
import { cellColumn, stateless, textColumn } from "../../components/k8s/columns";
import { useLazyDetails } from "../k8s-shared/lazy-details";
import { LiveList } from "../k8s-shared/live-list";
import { useAppStore } from "../../stores/app";
import { chevronName } from "../k8s-shared/chevron-name";
import { SubjectsPart, YamlButton } from "./access-parts";
import { rowKey } from "./access-rules";

export const roleColumn = stateless(cellColumn<K8sRoleBindingInfo>(
  "role",
  "Role",
  (b) => `${b.roleRefKind}/${b.roleRefName}`,
  (b) => <span className="font-mono text-xs">{`${b.roleRefKind}/${b.roleRefName}`}</span>,
  240,
));

const columns = [
  stateless(cellColumn<K8sRoleBindingInfo>("name", "Name", (b) => b.name, (b) => chevronName(b.name), 240)),
  textColumn<K8sRoleBindingInfo>("namespace", "Namespace", (b) => b.namespace ?? "-"),
  roleColumn,
  textColumn<K8sRoleBindingInfo>("subjects", "Subjects", (b) => b.subjectsCount, 90),
  textColumn<K8sRoleBindingInfo>("age", "Age", (b) => b.age, 80),
];

export default function RoleBindingsPage() {
  const cluster = useAppStore.use.currentK8sClusterId();
  const selected = useAppStore.use.currentK8sNamespace();
  const details = useLazyDetails<K8sRoleBindingDetail>();
  return (
    <LiveList<K8sRoleBindingInfo>
      kind="RoleBinding"
      view="rolebinding"
      title="RoleBindings"
      connectText="Connect a cluster to view RoleBindings"
      columns={columns}
      rowId={(b) => rowKey(b, selected)}
      emptyText={(ns) => `No RoleBindings found in namespace ${ns}`}
      canExpand={() => true}
      renderExpanded={(b) => {
        const key = rowKey(b, selected);
        const ns = key.slice(0, key.length - b.name.length - 1);
        return (
          <div className="grid gap-3">
            <SubjectsPart
              details={details}
              rowKey={key}
              load={() => k8sRoleBindingCommands.getRoleBindingDetail(cluster ?? "", ns, b.name)}
              failure="Failed to load role binding detail: "
              fallback={b}
            />
            <YamlButton resource="rbac.authorization.k8s.io/v1:rolebindings" name={b.name} namespace={ns} />
          </div>
        );
      }}
    />
  );
}
