import { invoke } from "./call";
import type * as core from "./generated/types";

export type RuntimePreference = core.RuntimePreference;
export type RuntimeKind = core.DetectedRuntimeKind;

/** What the core answers, or a context the page holds before it asked (no reason yet). */
export interface RuntimeContext {
  preference: RuntimePreference;
  detectedKind: RuntimeKind;
  composeSupported: boolean;
  composeDisabledReason?: string | null;
}

export type RuntimeProbeResult = core.RuntimeProbeResult;

export interface RuntimeCapabilities {
  compose: { available: boolean; reason: string | null };
}

export const runtimeCommands = {
  probeSocketEndpoint: ({ path, preference }: { path?: string; preference: RuntimePreference }) =>
    invoke("probe_runtime_socket", { path: (path ?? "").trim(), preference }),
  probeTcpEndpoint: ({ address, preference }: { address: string; preference: RuntimePreference }) =>
    invoke("probe_runtime_tcp", { address, preference }),
  getCurrentRuntimeContext: () => invoke("get_current_runtime_context"),
};

const KIND_LABELS: Record<RuntimeKind, string> = {
  docker: "Docker",
  podman: "Podman",
  compatible: "Compatible",
  unknown: "Unknown",
};

export function runtimeKindLabel(kind: RuntimeKind): string {
  return KIND_LABELS[kind];
}

export function runtimeCapabilities(context: RuntimeContext): RuntimeCapabilities {
  const available = context.composeSupported;
  return { compose: { available, reason: available ? null : (context.composeDisabledReason ?? null) } };
}

export const defaultRuntimeCapabilities: RuntimeCapabilities = { compose: { available: true, reason: null } };
