// The ConfigMap detail page ("/k8s/config-map/:name?namespace=…"): its cards, labels,
// annotations and data, edited in the key-value table and saved against the version loaded,
// its YAML and its events, and its deletion.
import { k8sConfigMapCommands } from "../../commands/k8s/config-network";
import { KeyValueTable } from "../../components/k8s/key-value-table";
import { ROUTES } from "../../lib/routes";
import { ConfigDetailFrame, saveConfigData, useConfigObject } from "./config-detail-frame";

export default function ConfigMapDetailPage() {
  const { setDetail, ...loaded } = useConfigObject("ConfigMap", k8sConfigMapCommands.getConfigMap);
  return (
    <ConfigDetailFrame
      kind="ConfigMap"
      resourceType="configmaps"
      listRoute={ROUTES.k8sConfigMap}
      {...loaded}
      remove={(from, cm) => k8sConfigMapCommands.deleteConfigMap(from, cm.namespace, cm.name)}
      dataTestId="config-map-data"
      data={(from, cm) => (
        <KeyValueTable
          data={cm.data}
          editable
          onSave={(data) =>
            saveConfigData(
              "ConfigMap",
              () => k8sConfigMapCommands.updateConfigMapData(from, cm.namespace, cm.name, data, cm.resourceVersion),
              (version) => setDetail({ ...cm, data, resourceVersion: version }),
            )
          }
        />
      )}
    />
  );
}
