// The Secret detail page ("/k8s/secret/:name?namespace=…"): its cards, labels, annotations
// and data in the masked key-value table (text values saved against the version loaded, the
// binary ones kept by the core and saved to a file the user picks), its YAML, events and deletion.
import { toast } from "sonner";
import * as dialog from "../../api/dialog";
import * as fs from "../../api/fs";
import { getErrorMessage } from "../../commands/errors";
import { k8sSecretCommands, type K8sSecretDetail } from "../../commands/k8s/config-network";
import { KeyValueTable } from "../../components/k8s/key-value-table";
import { base64ToBytes } from "../../lib/base64";
import { ROUTES } from "../../lib/routes";
import { safeFileName } from "./config-rules";
import { ConfigDetailFrame, saveConfigData, useConfigObject } from "./config-detail-frame";

/** The data a saved secret shows: its binary entries as they were, overlaid by the saved text entries. */
export function savedSecretData(detail: Pick<K8sSecretDetail, "data" | "binaryKeys">, saved: Record<string, string>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const key of detail.binaryKeys) out[key] = detail.data[key] ?? "";
  return { ...out, ...saved };
}

// The value's bytes go to a file the user picks; the name offered comes from server data, so it is cleaned first.
async function download(cluster: string, secret: K8sSecretDetail, key: string) {
  try {
    const path = await dialog.save({ defaultPath: safeFileName(`${secret.name}-${key}`) });
    if (!path) return;
    const encoded = await k8sSecretCommands.downloadSecretValue(cluster, secret.namespace, secret.name, key);
    await fs.writeFile(path, base64ToBytes(encoded));
  } catch (error) {
    toast.error(`Failed to download secret value: ${getErrorMessage(error)}`);
  }
}

export default function SecretDetailPage() {
  const { setDetail, ...loaded } = useConfigObject("Secret", k8sSecretCommands.getSecret);
  return (
    <ConfigDetailFrame
      kind="Secret"
      resourceType="secrets"
      listRoute={ROUTES.k8sSecret}
      {...loaded}
      remove={(from, secret) => k8sSecretCommands.deleteSecret(from, secret.namespace, secret.name)}
      dataTestId="secret-data"
      data={(from, secret) => (
        <KeyValueTable
          data={secret.data}
          binaryKeys={secret.binaryKeys}
          editable
          maskValues
          onSave={(data) =>
            saveConfigData(
              "Secret",
              () => k8sSecretCommands.updateSecretData(from, secret.namespace, secret.name, data, secret.resourceVersion),
              (version) => setDetail({ ...secret, data: savedSecretData(secret, data), resourceVersion: version }),
            )
          }
          onDownloadBinary={(key) => void download(from, secret, key)}
        />
      )}
    />
  );
}
