// The ClusterRoles page ("/k8s/cluster-role"): the cluster's roles, live, each opening to its
// rules, loaded on its first expansion; a refused list replaces the page with its message.
import type { K8sRoleInfo, K8sRoleRules } from "../../commands/k8s/config-network";
import { k8sClusterRoleCommands } from "../../commands/k8s/config-network";
import { cellColumn, stateless, textColumn } from "../../components/k8s/columns";
import { useLazyDetails } from "../k8s-shared/lazy-details";
import { isPermissionDenied, LiveList } from "../k8s-shared/live-list";
import { useAppStore } from "../../stores/app";
import { chevronName } from "../k8s-shared/chevron-name";
import { RulesPart, YamlButton } from "./access-parts";

const columns = [
  stateless(cellColumn<K8sRoleInfo>("name", "Name", (r) => r.name, (r) => chevronName(r.name), 320)),
  textColumn<K8sRoleInfo>("rules", "Rules", (r) => r.rulesCount, 80),
  textColumn<K8sRoleInfo>("age", "Age", (r) => r.age, 80),
];

export const clusterRoleFailure = (error: string) =>
  isPermissionDenied(error) ? "Permission denied while listing ClusterRoles" : `Failed to load ClusterRoles: ${error}`;

export default function ClusterRolesPage() {
  const cluster = useAppStore.use.currentK8sClusterId();
  const details = useLazyDetails<K8sRoleRules>();
  return (
    <LiveList<K8sRoleInfo>
      kind="ClusterRole"
      view="clusterrole"
      title="ClusterRoles"
      connectText="Connect a cluster to view ClusterRoles"
      columns={columns}
      rowId={(r) => r.name}
      emptyText={() => "No ClusterRoles found"}
      failureText={clusterRoleFailure}
      canExpand={() => true}
      renderExpanded={(r) => (
        <div className="grid gap-3">
          <RulesPart
            details={details}
            rowKey={r.name}
            load={() => k8sClusterRoleCommands.getClusterRoleRules(cluster ?? "", r.name)}
            failure="Failed to load cluster role rules: "
          />
          <YamlButton resource="rbac.authorization.k8s.io/v1:clusterroles" name={r.name} />
        </div>
      )}
    />
  );
}
