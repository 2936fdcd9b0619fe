// The Kubernetes kinds the pages know: where each lives in the API, whether its objects
// belong to a namespace, and what a page may do with them. A page of a new kind adds its
// row here; custom resources come from their definitions, in the same shape.

/** What a page offers for an object beyond listing, reading and watching it. */
export type K8sCapability =
  | "edit" // its YAML applied back
  | "delete"
  | "logs"
  | "exec"
  | "portForward"
  | "scale"
  | "restart"
  | "suspend"
  | "trigger";

export interface K8sKind {
  kind: string;
  /** "" for the core group. */
  group: string;
  version: string;
  plural: string;
  namespaced: boolean;
  capabilities: readonly K8sCapability[];
}

const kind = (kind: string, group: string, version: string, plural: string, namespaced: boolean, ...capabilities: K8sCapability[]): K8sKind => ({
  kind,
  group,
  version,
  plural,
  namespaced,
  capabilities,
});

const EDIT_DELETE: K8sCapability[] = ["edit", "delete"];

export const K8S_KINDS: readonly K8sKind[] = [
  kind("Namespace", "", "v1", "namespaces", false, ...EDIT_DELETE),
  kind("Node", "", "v1", "nodes", false, "edit"),
  kind("Event", "", "v1", "events", true),
  kind("Pod", "", "v1", "pods", true, ...EDIT_DELETE, "logs", "exec", "portForward"),
  kind("Deployment", "apps", "v1", "deployments", true, ...EDIT_DELETE, "scale", "restart", "portForward"),
  kind("ReplicaSet", "apps", "v1", "replicasets", true, ...EDIT_DELETE, "scale"),
  kind("StatefulSet", "apps", "v1", "statefulsets", true, ...EDIT_DELETE, "scale", "restart"),
  kind("DaemonSet", "apps", "v1", "daemonsets", true, ...EDIT_DELETE, "restart"),
  kind("Job", "batch", "v1", "jobs", true, ...EDIT_DELETE),
  kind("CronJob", "batch", "v1", "cronjobs", true, ...EDIT_DELETE, "suspend", "trigger"),
  kind("Service", "", "v1", "services", true, ...EDIT_DELETE, "portForward"),
  kind("Endpoints", "", "v1", "endpoints", true, ...EDIT_DELETE),
  kind("Ingress", "networking.k8s.io", "v1", "ingresses", true, ...EDIT_DELETE),
  kind("NetworkPolicy", "networking.k8s.io", "v1", "networkpolicies", true, ...EDIT_DELETE),
  kind("ConfigMap", "", "v1", "configmaps", true, ...EDIT_DELETE),
  kind("Secret", "", "v1", "secrets", true, ...EDIT_DELETE),
  kind("PersistentVolumeClaim", "", "v1", "persistentvolumeclaims", true, ...EDIT_DELETE),
  kind("PersistentVolume", "", "v1", "persistentvolumes", false, ...EDIT_DELETE),
  kind("StorageClass", "storage.k8s.io", "v1", "storageclasses", false, ...EDIT_DELETE),
  kind("ServiceAccount", "", "v1", "serviceaccounts", true, ...EDIT_DELETE),
  kind("Role", "rbac.authorization.k8s.io", "v1", "roles", true, ...EDIT_DELETE),
  kind("ClusterRole", "rbac.authorization.k8s.io", "v1", "clusterroles", false, ...EDIT_DELETE),
  kind("RoleBinding", "rbac.authorization.k8s.io", "v1", "rolebindings", true, ...EDIT_DELETE),
  kind("ClusterRoleBinding", "rbac.authorization.k8s.io", "v1", "clusterrolebindings", false, ...EDIT_DELETE),
  kind("CustomResourceDefinition", "apiextensions.k8s.io", "v1", "customresourcedefinitions", false, ...EDIT_DELETE),
];

/** "v1" for the core group, else "{group}/{version}", as objects and the API paths name it. */
export function apiVersionOf(k: Pick<K8sKind, "group" | "version">): string {
  return k.group ? `${k.group}/${k.version}` : k.version;
}

/**
 * The name a kind is keyed by in the object cache: "{kind}" in the core group, else
 * "{kind}.{group}", so two groups' kinds of one name ("Certificate") stay apart.
 */
export function kindKey(k: Pick<K8sKind, "kind" | "group">): string {
  return k.group ? `${k.kind}.${k.group}` : k.kind;
}

const byKind = new Map(K8S_KINDS.map((k) => [k.kind, k]));
const byResource = new Map(K8S_KINDS.map((k) => [`${k.plural}.${k.group}`, k]));

/** A built-in kind by its name ("Deployment"). */
export function findKind(name: string): K8sKind | undefined {
  return byKind.get(name);
}

/** A built-in kind by its API group and plural, as routes and discovery name it ("apps", "deployments"). */
export function findResource(group: string, plural: string): K8sKind | undefined {
  return byResource.get(`${plural}.${group}`);
}

export function can(k: K8sKind, capability: K8sCapability): boolean {
  return k.capabilities.includes(capability);
}
