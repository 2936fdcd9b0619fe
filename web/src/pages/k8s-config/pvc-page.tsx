// The PersistentVolumeClaims page ("/k8s/pvc"): the claims of the current namespace, live,
// each opening to its details, its YAML and its deletion.
import { useState } from "react";
import { useNavigate } from "react-router";
import { toast } from "sonner";
import { getErrorMessage } from "../../commands/errors";
import { k8sPvcCommands, type K8sPvcInfo } from "../../commands/k8s/config-network";
import { cellColumn, stateless, textColumn } from "../../components/k8s/columns";
import { DeleteConfirm, yamlPath } from "../../components/k8s/detail-parts";
import { chevronName } from "../k8s-shared/chevron-name";
import { LiveList } from "../k8s-shared/live-list";
import { StatusBadge } from "../../components/status-badge";
import { Badge } from "../../components/ui/badge";
import { Button } from "../../components/ui/button";
import { dash } from "../../lib/format";
import { ROUTES } from "../../lib/routes";
import { useAppStore } from "../../stores/app";
import { claimStatusVariant, listOrDash, pairsOf } from "./config-rules";

const Term = ({ label, value, mono = false }: { label: string; value: string; mono?: boolean }) => (
  <div className="grid gap-0.5">
    <dt className="text-xs text-muted-foreground">{label}</dt>
    <dd className={mono ? "font-mono text-xs" : "text-sm"}>{value}</dd>
  </div>
);

const columns = [
  stateless(cellColumn<K8sPvcInfo>("name", "Name", (c) => c.name, (c) => chevronName(c.name), 240)),
  cellColumn<K8sPvcInfo>("status", "Status", (c) => c.status, (c) => <StatusBadge label={c.status} variant={claimStatusVariant(c.status)} />, 100),
  stateless(cellColumn<K8sPvcInfo>("volume", "Volume", (c) => c.volume ?? "", (c) => <span className="font-mono text-xs">{dash(c.volume)}</span>, 220)),
  textColumn<K8sPvcInfo>("capacity", "Capacity", (c) => dash(c.capacity), 90),
  textColumn<K8sPvcInfo>("accessModes", "Access Modes", (c) => listOrDash(c.accessModes)),
  textColumn<K8sPvcInfo>("storageClass", "StorageClass", (c) => dash(c.storageClass)),
  textColumn<K8sPvcInfo>("age", "Age", (c) => c.age, 80),
];

export default function PvcPage() {
  const navigate = useNavigate();
  const cluster = useAppStore.use.currentK8sClusterId();
  const [deleting, setDeleting] = useState<{ namespace: string; name: string } | null>(null);

  async function remove(target: { namespace: string; name: string }) {
    if (!cluster) return;
    try {
      await k8sPvcCommands.deletePvc(cluster, target.namespace, target.name);
      // The live list drops the row when the server's deletion arrives.
      toast.success("PVC deleted");
    } catch (error) {
      toast.error(`Failed to delete PVC: ${getErrorMessage(error)}`);
    }
  }

  return (
    <LiveList<K8sPvcInfo>
      kind="PersistentVolumeClaim"
      view="persistentvolumeclaim"
      title="PersistentVolumeClaims"
      connectText="Connect a cluster to view PersistentVolumeClaims"
      columns={columns}
      rowId={(c) => `${c.namespace}/${c.name}`}
      emptyText={(ns) => `No PVCs found in namespace ${ns}`}
      canExpand={() => true}
      renderExpanded={(c) => (
        <div className="grid gap-3">
          <dl className="grid grid-cols-2 gap-3 lg:grid-cols-3">
            <Term label="Volume Name" value={dash(c.volume)} mono />
            <Term label="Volume Mode" value={dash(c.volumeMode)} />
            <Term label="Access Modes" value={listOrDash(c.accessModes)} />
            <Term label="StorageClass" value={dash(c.storageClass)} />
            <Term label="Capacity" value={dash(c.capacity)} />
            <Term label="Namespace" value={c.namespace} />
          </dl>
          {Object.keys(c.labels).length > 0 && (
            <div className="grid gap-1">
              <span className="text-xs text-muted-foreground">Labels</span>
              <div className="flex flex-wrap gap-1">
                {pairsOf(c.labels).map((p) => (
                  <Badge key={p} variant="outline" className="font-mono">
                    {p}
                  </Badge>
                ))}
              </div>
            </div>
          )}
          <div className="flex gap-2">
            <Button variant="outline" size="sm" onClick={() => navigate(yamlPath(ROUTES.k8sYaml, "v1:persistentvolumeclaims", c.name, c.namespace))}>
              YAML
            </Button>
            <Button variant="destructive" size="sm" onClick={() => setDeleting({ namespace: c.namespace, name: c.name })}>
              Delete
            </Button>
          </div>
        </div>
      )}
    >
      <DeleteConfirm
        open={deleting !== null}
        title="Delete PVC"
        name={deleting?.name ?? ""}
        namespace={deleting?.namespace ?? ""}
        onCancel={() => setDeleting(null)}
        onDelete={() => {
          const target = deleting;
          setDeleting(null);
          if (target) void remove(target);
        }}
      />
    </LiveList>
  );
}
