// What the debug page decides without drawing: the form's presets, the port it reads, the
// container choices, the DNS name of a session's forward and the connection parameters it copies.
import type { K8sDebugContainerPort, K8sDebugSession, K8sDnsStatus, K8sPodInfo } from "../../commands/generated/types";

export interface DebugPresetDefaults {
  name: string;
  port: number;
  path: string;
}

/** The form's defaults of the debugger kinds the core knows by name. */
export const DEBUG_PRESETS: DebugPresetDefaults[] = [
  { name: "Node.js", port: 9229, path: "/app" },
  { name: "Go (Delve)", port: 2345, path: "/app" },
  { name: "Python (debugpy)", port: 5678, path: "/app" },
];
export const CUSTOM_PRESET = "Custom";

/** The leading base-10 digits of the field, as a number input's text holds them; null without any. */
export function readDebugPort(text: string): number | null {
  const n = Number.parseInt(text, 10);
  return Number.isNaN(n) ? null : n;
}

/** A pod select value: namespace and name joined by "/". */
export const podValue = (pod: { namespace: string; name: string }) => `${pod.namespace}/${pod.name}`;

/** The namespace and name of a pod select value; either empty when the value lacks it. */
export function splitPodValue(value: string): { namespace: string; name: string } {
  const cut = value.indexOf("/");
  if (cut < 0) return { namespace: value, name: "" };
  return { namespace: value.slice(0, cut), name: value.slice(cut + 1) };
}

/** The containers that declare ports, in row order, else those the pod list names for the pod. */
export function containerChoices(ports: K8sDebugContainerPort[], pod: K8sPodInfo | undefined): string[] {
  const declared = [...new Set(ports.map((p) => p.containerName))];
  if (declared.length > 0) return declared;
  return pod ? pod.containers.map((c) => c.name) : [];
}

/** The container kept when the choices change: the current one while offered, else the first. */
export function keptContainer(current: string, choices: string[]): string {
  if (choices.length === 0) return "";
  return choices.includes(current) ? current : choices[0];
}

/** The DNS name of the session's forward while the responder runs, else null. */
export function sessionDomain(session: K8sDebugSession, dns: K8sDnsStatus | null): string | null {
  if (!dns?.running) return null;
  return dns.records.find((r) => r.forwardId === session.forwardId)?.domain ?? null;
}

type Translate = (key: string, values: Record<string, unknown>) => string;

/** The lines "Copy Params" writes, one per line feed; the domain line only while the name is served. */
export function connectionParams(session: K8sDebugSession, domain: string | null, t: Translate): string {
  const lines = [
    t("debug.clipboard.target", { pod: session.podName, container: session.container }),
    t("debug.clipboard.protocol", { protocol: session.preset.protocol }),
    t("debug.clipboard.localPort", { port: session.localPort }),
    t("debug.clipboard.remotePort", { port: session.remotePort }),
  ];
  if (domain) lines.push(t("debug.clipboard.domain", { domain: `${domain}:${session.localPort}` }));
  return lines.join("\n");
}
