// The StorageClasses page ("/k8s/storage-class"): the cluster's storage classes, live, with the
// default-class mark; a refused list replaces the page with its message.
import { useNavigate } from "react-router";
import type { K8sStorageClassInfo } from "../../commands/k8s/config-network";
import { cellColumn, stateless } from "../../components/k8s/columns";
import { yamlPath } from "../../components/k8s/detail-parts";
import { isPermissionDenied, LiveList } from "../k8s-shared/live-list";
import { Badge } from "../../components/ui/badge";
import { Button } from "../../components/ui/button";
import { dash } from "../../lib/format";
import { ROUTES } from "../../lib/routes";
import { pairsOf } from "./config-rules";
import { chevronName } from "../k8s-shared/chevron-name";

const mono = (text: string) => <span className="font-mono text-xs">{text}</span>;

const columns = [
  stateless(cellColumn<K8sStorageClassInfo>("name", "Name", (s) => s.name, (s) => chevronName(s.name), 220)),
  stateless(cellColumn<K8sStorageClassInfo>("provisioner", "Provisioner", (s) => s.provisioner, (s) => mono(s.provisioner), 220)),
  stateless(cellColumn<K8sStorageClassInfo>("reclaimPolicy", "Reclaim Policy", (s) => dash(s.reclaimPolicy), (s) => dash(s.reclaimPolicy))),
  stateless(cellColumn<K8sStorageClassInfo>("volumeBindingMode", "Volume Binding Mode", (s) => dash(s.volumeBindingMode), (s) => dash(s.volumeBindingMode), 180)),
  cellColumn<K8sStorageClassInfo>("expansion", "Expansion", (s) => String(s.allowVolumeExpansion), (s) => <Badge variant="outline">{s.allowVolumeExpansion ? "Allowed" : "Disabled"}</Badge>, 100),
  cellColumn<K8sStorageClassInfo>("default", "Default", (s) => String(s.isDefault), (s) => (s.isDefault ? <Badge>Default</Badge> : <Badge variant="outline">No</Badge>), 90),
  cellColumn<K8sStorageClassInfo>("age", "Age", (s) => s.age, (s) => s.age, 80),
];

export const storageClassFailure = (error: string) =>
  isPermissionDenied(error) ? "Permission denied while listing StorageClasses" : `Failed to load StorageClasses: ${error}`;

export default function StorageClassPage() {
  const navigate = useNavigate();
  return (
    <LiveList<K8sStorageClassInfo>
      kind="StorageClass"
      view="storageclass"
      title="StorageClasses"
      connectText="Connect a cluster to view StorageClasses"
      columns={columns}
      rowId={(s) => s.name}
      emptyText={() => "No StorageClasses found"}
      failureText={storageClassFailure}
      canExpand={() => true}
      renderExpanded={(s) => (
        <div className="grid gap-3">
          <dl className="grid grid-cols-2 gap-3 lg:grid-cols-4">
            <div>
              <dt className="text-xs text-muted-foreground">Provisioner</dt>
              <dd className="font-mono text-xs">{s.provisioner}</dd>
            </div>
            <div>
              <dt className="text-xs text-muted-foreground">Reclaim Policy</dt>
              <dd className="text-sm">{dash(s.reclaimPolicy)}</dd>
            </div>
            <div>
              <dt className="text-xs text-muted-foreground">Volume Binding Mode</dt>
              <dd className="text-sm">{dash(s.volumeBindingMode)}</dd>
            </div>
            <div>
              <dt className="text-xs text-muted-foreground">Allow Expansion</dt>
              <dd className="text-sm">{s.allowVolumeExpansion ? "Yes" : "No"}</dd>
            </div>
          </dl>
          <div className="grid gap-1">
            <span className="text-xs text-muted-foreground">Parameters</span>
            {Object.keys(s.parameters).length ? (
              <div className="flex flex-wrap gap-1">
                {pairsOf(s.parameters).map((p) => (
                  <Badge key={p} variant="outline" className="font-mono">
                    {p}
                  </Badge>
                ))}
              </div>
            ) : (
              <span className="text-sm text-muted-foreground">No parameters</span>
            )}
          </div>
          <div>
            <Button variant="outline" size="sm" onClick={() => navigate(yamlPath(ROUTES.k8sYaml, "storage.k8s.io/v1:storageclasses", s.name))}>
              YAML
            </Button>
          </div>
        </div>
      )}
    />
  );
}
