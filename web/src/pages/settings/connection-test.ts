// Probing the stored local-engine choices: a socket path (or the system's default
// candidates) or a TCP address, never the connection in use.
import { runtimeCommands, type RuntimeProbeResult } from "../../commands/runtime";
import type { SettingsData } from "../../stores/settings-store";

export type TestStatus = "idle" | "validating" | "valid" | "invalid";

/** What a typed path or address is stored as: trimmed, and null when nothing is left. */
export function storedText(typed: string): string | null {
  const trimmed = typed.trim();
  return trimmed ? trimmed : null;
}

type ConnectionChoices = Pick<SettingsData, "localConnectionType" | "dockerSocketPath" | "tcpAddress" | "runtimePreference">;

export function probeLocalEngine(choices: ConnectionChoices): Promise<RuntimeProbeResult> {
  const preference = choices.runtimePreference;
  if (choices.localConnectionType === "tcp") return runtimeCommands.probeTcpEndpoint({ address: choices.tcpAddress ?? "", preference });
  return runtimeCommands.probeSocketEndpoint({ path: choices.dockerSocketPath ?? "", preference });
}
