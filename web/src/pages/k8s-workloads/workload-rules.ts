// What the workload pages work out from the records: the count a scale dialog starts from,
// what it accepts, the ready badge, port texts and the links of a pod row.
import type { K8sContainerPort, K8sPodInfo } from "../../commands/k8s/workloads";
import type { BadgeVariant } from "../../components/status-badge";

/** The desired count of a "ready/desired" text, as the scale dialog starts from it ("0" without one). */
export function desiredCount(ready: string): string {
  const slash = ready.indexOf("/");
  const desired = slash < 0 ? "" : ready.slice(slash + 1);
  return desired === "" ? "0" : desired;
}

/**
 * The replica count typed into the scale dialog, read as a base-10 integer the way the page's
 * number field gives it; nothing for an empty field, a negative count or text that is no number.
 */
export function parseReplicaCount(text: string): number | undefined {
  const n = Number.parseInt(text, 10);
  if (Number.isNaN(n) || n < 0) return undefined;
  return n;
}

/** Filled when both counts of "ready/desired" are numbers and equal, outlined otherwise. */
export function readyVariant(ready: string): BadgeVariant {
  const [have, want] = ready.split("/");
  const a = Number.parseInt(have ?? "", 10);
  const b = Number.parseInt(want ?? "", 10);
  return !Number.isNaN(a) && !Number.isNaN(b) && a === b ? "default" : "outline";
}

/** "8080/TCP": a declared port, its protocol TCP when it names none. */
export const portText = (p: Pick<K8sContainerPort, "containerPort" | "protocol">) => `${p.containerPort}/${p.protocol ?? "TCP"}`;

/** The container names a pod row's tool links carry (none when the row lists none). */
export const podContainerNames = (pod: Pick<K8sPodInfo, "containers">) => pod.containers.map((c) => c.name);

