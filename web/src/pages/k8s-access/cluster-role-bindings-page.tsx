// The ClusterRoleBindings page ("/k8s/cluster-role-binding"): the cluster's bindings, live,
// each opening to its role reference and subjects, loaded on its first expansion; a refused
// list replaces the page with its message.
import type { K8sRoleBindingDetail, K8sRoleBindingInfo } from "../../commands/k8s/config-network";
import { k8sClusterRoleBindingCommands } from "../../commands/k8s/config-network";
import { cellColumn, stateless, textColumn } from "../../components/k8s/columns";
import { useLazyDetails } from "../k8s-shared/lazy-details";
import { isPermissionDenied, LiveList } from "../k8s-shared/live-list";
import { useAppStore } from "../../stores/app";
import { chevronName } from "../k8s-shared/chevron-name";
import { SubjectsPart, YamlButton } from "./access-parts";
import { roleColumn } from "./role-bindings-page";

const columns = [
  stateless(cellColumn<K8sRoleBindingInfo>("name", "Name", (b) => b.name, (b) => chevronName(b.name), 300)),
  roleColumn,
  textColumn<K8sRoleBindingInfo>("subjects", "Subjects", (b) => b.subjectsCount, 90),
  textColumn<K8sRoleBindingInfo>("age", "Age", (b) => b.age, 80),
];

export const clusterRoleBindingFailure = (error: string) =>
  isPermissionDenied(error) ? "Permission denied while listing ClusterRoleBindings" : `Failed to load ClusterRoleBindings: ${error}`;

export default function ClusterRoleBindingsPage() {
  const cluster = useAppStore.use.currentK8sClusterId();
  const details = useLazyDetails<K8sRoleBindingDetail>();
  return (
    <LiveList<K8sRoleBindingInfo>
      kind="ClusterRoleBinding"
      view="clusterrolebinding"
      title="ClusterRoleBindings"
      connectText="Connect a cluster to view ClusterRoleBindings"
      columns={columns}
      rowId={(b) => b.name}
      emptyText={() => "No ClusterRoleBindings found"}
      failureText={clusterRoleBindingFailure}
      canExpand={() => true}
      renderExpanded={(b) => (
        <div className="grid gap-3">
          <SubjectsPart
            details={details}
            rowKey={b.name}
            load={() => k8sClusterRoleBindingCommands.getClusterRoleBindingDetail(cluster ?? "", b.name)}
            failure="Failed to load cluster role binding detail: "
            fallback={b}
          />
          <YamlButton resource="rbac.authorization.k8s.io/v1:clusterrolebindings" name={b.name} />
        </div>
      )}
    />
  );
}
