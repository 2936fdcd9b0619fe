// What the pod pages decide from a pod's records: when a terminal can open, what a search
// matches, and how ports and resources are written.
import type { K8sContainerDetail, K8sContainerPort, K8sPodInfo } from "../../commands/k8s/workloads";

const running = (text: string) => text.toLowerCase() === "running";

/** A terminal needs a running pod with at least one running container. */
export function canOpenTerminal(status: string, containerStates: readonly string[]): boolean {
  return running(status) && containerStates.some(running);
}

/**
 * The search text, trimmed, found without regard to case in any field a row shows or holds. The
 * query is read once and nothing is gathered per pod: a keystroke tests every pod of the list.
 */
export function podSearch(query: string, ageOf: (pod: K8sPodInfo) => string = (pod) => pod.age): (pod: K8sPodInfo) => boolean {
  const q = query.trim().toLowerCase();
  if (!q) return () => true;
  const has = (field: string | null) => !!field && field.toLowerCase().includes(q);
  return (pod) =>
    has(pod.name) ||
    has(pod.namespace) ||
    has(pod.status) ||
    has(pod.ready) ||
    String(pod.restarts).includes(q) ||
    has(ageOf(pod)) ||
    has(pod.ip) ||
    has(pod.node) ||
    pod.containers.some((c) => has(c.name) || has(c.image) || has(c.state));
}

export const matchesPodSearch = (pod: K8sPodInfo, query: string): boolean => podSearch(query)(pod);

/** Every container's declared ports, each once, ascending: what a port forward is offered. */
export function forwardPorts(containers: readonly K8sContainerDetail[]): number[] {
  return [...new Set(containers.flatMap((c) => c.ports.map((p) => p.containerPort)))].sort((a, b) => a - b);
}

/** "8080/TCP, 53/UDP" (a port without a protocol is TCP). */
export function portsText(ports: readonly K8sContainerPort[]): string {
  return ports.map((p) => `${p.containerPort}/${p.protocol ?? "TCP"}`).join(", ");
}

/** "CPU: 100m/200m, Mem: 64Mi/128Mi", "-" for a value not set. */
export function resourcesText(r: NonNullable<K8sContainerDetail["resources"]>): string {
  const v = (x: string | null | undefined) => x ?? "-";
  return `CPU: ${v(r.cpuRequest)}/${v(r.cpuLimit)}, Mem: ${v(r.memoryRequest)}/${v(r.memoryLimit)}`;
}

