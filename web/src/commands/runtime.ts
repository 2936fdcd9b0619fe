import { invoke } from "./call";

export type RuntimePreference = "auto" | "docker" | "podman";
export type RuntimeKind = "docker" | "podman" | "compatible" | "unknown";

export interface RuntimeContext {
  preference: RuntimePreference;
  detectedKind: RuntimeKind;
  composeSupported: boolean;
  composeDisabledReason?: string | null;
}

export interface RuntimeProbeResult {
  reachable: boolean;
  transport: string;
  resolvedEndpoint: string;
  context: RuntimeContext;
}

export interface RuntimeCapabilities {
  compose: { available: boolean; reason: string | null };
}

export const runtimeCommands = {
  probeSocketEndpoint: ({ path, preference }: { path?: string; preference: RuntimePreference }) =>
    invoke<RuntimeProbeResult>("probe_runtime_socket", { path: (path ?? "").trim(), preference }),
  probeTcpEndpoint: ({ address, preference }: { address: string; preference: RuntimePreference }) =>
    invoke<RuntimeProbeResult>("probe_runtime_tcp", { address, preference }),
  getCurrentRuntimeContext: () => invoke<RuntimeContext>("get_current_runtime_context"),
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
