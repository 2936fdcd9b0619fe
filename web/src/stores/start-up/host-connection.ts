// Connecting the engine of a host: the argument of `socket_forward` built from the host and
// the settings, the WSL engine's preparation, the reconnect procedure of a lost connection.
import { getErrorMessage } from "../../commands/errors";
import { forwardCommands, type ForwardResult, type ForwardType } from "../../commands/forward";
import { wslCommands } from "../../commands/wsl";
import { createHostService, DEFAULT_SOCKET_PATH, type Host } from "../../db/host-service";
import { utf8ToBase64 } from "../../lib/base64";
import { LOCALHOST_ID, useAppStore } from "../app";
import { loadSettings, useSettingsStore, type SettingsData } from "../settings-store";

export type ConnectMessage = ForwardResult | { success: true; data: { status: "wsl2_checking" | "wsl2_starting" | "wsl2_ready" } };

type LocalSettings = Pick<SettingsData, "localConnectionType" | "dockerSocketPath" | "tcpAddress" | "runtimePreference">;

/**
 * The `client` argument for a host. A stored host names its socket explicitly unless its path
 * is blank or the default one: the default path then lets the core look for the engine its
 * runtime preference names (a Podman host keeps no Docker socket there).
 */
export function buildForwardType(host: Host, credential: string | undefined, settings: LocalSettings, wsl2Port?: number): ForwardType {
  if (host.id !== LOCALHOST_ID) {
    if (credential === undefined) throw new Error("Credential not found");
    const secret = utf8ToBase64(credential);
    const trimmed = host.socketPath.trim();
    const socketPath = trimmed || DEFAULT_SOCKET_PATH;
    return {
      type: "remote",
      data: {
        username: host.username,
        address: host.address,
        port: host.port,
        auth: host.authMode === "password" ? { password: secret } : { publicKey: secret },
        runtimePreference: host.runtimePreference,
        socketPath,
        socketPathExplicit: socketPath !== DEFAULT_SOCKET_PATH,
      },
    };
  }
  const preference = settings.runtimePreference ?? "auto";
  if (settings.localConnectionType === "wsl2" && wsl2Port !== undefined) return { type: "wsl2", data: { port: wsl2Port } };
  if (settings.localConnectionType === "tcp" && settings.tcpAddress) {
    return { type: "tcp", data: { address: settings.tcpAddress, runtimePreference: preference } };
  }
  return { type: "local", data: { runtimePreference: preference, ...(settings.dockerSocketPath ? { socketPath: settings.dockerSocketPath } : {}) } };
}

function localSettings(): LocalSettings {
  const s = useSettingsStore.getState();
  return { localConnectionType: s.localConnectionType, dockerSocketPath: s.dockerSocketPath, tcpAddress: s.tcpAddress, runtimePreference: s.runtimePreference };
}

/** The port of a running WSL engine, started first when it does not run; none after a failure told onMessage. */
async function prepareWsl(onMessage: (m: ConnectMessage) => void): Promise<number | undefined> {
  onMessage({ success: true, data: { status: "wsl2_checking" } });
  let port: number | undefined;
  try {
    const status = await wslCommands.getDaemonStatus();
    if (typeof status.port === "number" && status.dockerdRunning === true && status.socatRunning === true) port = status.port;
  } catch {
    // No answer: start it.
  }
  if (port === undefined) {
    onMessage({ success: true, data: { status: "wsl2_starting" } });
    try {
      port = await wslCommands.startDockerd();
    } catch (error) {
      onMessage({ success: false, error: { message: `WSL2: ${getErrorMessage(error)}` } });
      return undefined;
    }
  }
  onMessage({ success: true, data: { status: "wsl2_ready" } });
  useAppStore.getState().setWsl2Port(port);
  return port;
}

/** Connects the host's engine; every outcome reaches onMessage, a failure as one message. */
export async function forwardHost(host: Host, onMessage: (m: ConnectMessage) => void): Promise<void> {
  try {
    await loadSettings();
    const settings = localSettings();
    const db = useAppStore.getState().dbInstance;
    const credential = host.id === LOCALHOST_ID || !db ? undefined : await createHostService(db).getCredential(host.id);
    let wsl2Port = useAppStore.getState().wsl2Port;
    if (host.id === LOCALHOST_ID && settings.localConnectionType === "wsl2") {
      wsl2Port = await prepareWsl(onMessage);
      if (wsl2Port === undefined) return;
    }
    const client = buildForwardType(host, credential, settings, wsl2Port);
    await forwardCommands.forward(client, onMessage);
  } catch (error) {
    onMessage({ success: false, error: { message: getErrorMessage(error) } });
  }
}

/** Drops the host's connection; no secret is sent. */
export function unforwardHost(host: Host): void {
  const settings = localSettings();
  const withoutSecret = host.id === LOCALHOST_ID ? undefined : "";
  let client: ForwardType;
  try {
    client = buildForwardType(host, withoutSecret, settings, useAppStore.getState().wsl2Port);
  } catch {
    return;
  }
  if (client.type === "remote") (client.data as { auth: unknown }).auth = { password: "" };
  forwardCommands.unforward(client);
}

export const RECONNECT_DELAYS_MS = [0, 5000, 10000];
let reconnecting = false;

/** Up to three attempts, 5 s and 10 s apart; false at once while another runs. */
export async function reconnectHost(host: Host, delays: number[] = RECONNECT_DELAYS_MS): Promise<boolean> {
  if (reconnecting) return false;
  reconnecting = true;
  try {
    for (const delay of delays) {
      if (delay) await new Promise((resolve) => setTimeout(resolve, delay));
      unforwardHost(host);
      const ok = await new Promise<boolean>((resolve) => {
        void forwardHost(host, (m) => {
          if (!m.success) resolve(false);
          else if (m.data?.status === "forwarding") resolve(true);
          else if (m.data?.status === "closed") resolve(false);
        });
      });
      if (ok) return true;
    }
    return false;
  } finally {
    reconnecting = false;
  }
}
