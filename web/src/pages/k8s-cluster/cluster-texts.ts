// What the clusters page shows, worked out from the store's values: the k3d panel's row,
// the progress texts, the create dialog's configuration and its log lines.
import type { K3dClusterConfig, K3dStatus, K3dUpdateInfo } from "../../commands/k8s/cluster";

export type InstallState =
  | { kind: "idle" }
  | { kind: "downloading"; downloaded: number; total: number | null }
  | { kind: "installing" }
  | { kind: "done"; version: string }
  | { kind: "error"; message: string };

export type PanelAction = "install" | "update" | "retry" | "checkUpdate" | "openDir" | "uninstall";

export type PanelRow =
  | { row: "installing" }
  | { row: "progress"; percent: number; downloaded: number; total: number }
  | { row: "progressNoTotal"; downloaded: number }
  | { row: "done"; version: string }
  | { row: "error"; message: string; actions: PanelAction[] }
  | { row: "notInstalled"; actions: PanelAction[] }
  | { row: "installed"; version: string; system: boolean; latest: string | null; actions: PanelAction[] }
  | { row: "tooOld"; version: string; actions: PanelAction[] }
  | { row: "none" };

/** The first row that applies, with the actions of its menu. */
export function panelRow(install: InstallState, status: K3dStatus | null, update: K3dUpdateInfo | null): PanelRow {
  if (install.kind === "installing" || (install.kind === "downloading" && install.downloaded === 0)) return { row: "installing" };
  if (install.kind === "downloading") {
    if (install.total)
      return { row: "progress", percent: Math.round((install.downloaded / install.total) * 100), downloaded: install.downloaded, total: install.total };
    return { row: "progressNoTotal", downloaded: install.downloaded };
  }
  if (install.kind === "done") return { row: "done", version: install.version };
  if (install.kind === "error") return { row: "error", message: install.message, actions: ["retry"] };
  if (!status) return { row: "none" };
  if (status.type === "notInstalled") return { row: "notInstalled", actions: ["install"] };
  const system = status.data.source === "system";
  if (status.type === "installed") {
    const latest = update?.hasUpdate ? update.latestVersion : null;
    const actions: PanelAction[] = [...(latest ? (["update"] as const) : []), "checkUpdate", ...(system ? (["install"] as const) : (["openDir", "uninstall"] as const))];
    return { row: "installed", version: status.data.version, system, latest, actions };
  }
  return { row: "tooOld", version: status.data.version, actions: [system ? "install" : "update"] };
}

/** Whole bytes below 1 KB, then KB or MB with one decimal. */
export function progressBytes(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

// eslint-disable-next-line no-control-regex
const COLOUR = /\u001b\[[0-9;]*m/g;

/** A k3d output line without its colour sequences. */
export function withoutColours(line: string): string {
  return line.replace(COLOUR, "");
}

export interface CreateForm {
  name: string;
  servers: number;
  agents: number;
  image: string;
  portMappings: { host: number; container: number }[];
  enableRegistry: boolean;
  registryPort: number;
}

export const EMPTY_CREATE_FORM: CreateForm = { name: "", servers: 1, agents: 0, image: "", portMappings: [], enableRegistry: false, registryPort: 5000 };

/** The configuration the dialog sends: blank texts and an empty mapping list are left out. */
export function createConfig(form: CreateForm): K3dClusterConfig {
  const config: K3dClusterConfig = { servers: form.servers, agents: form.agents };
  if (form.name.trim()) config.name = form.name.trim();
  if (form.image.trim()) config.image = form.image.trim();
  if (form.portMappings.length) config.portMappings = form.portMappings.map(({ host, container }) => ({ host, container }));
  if (form.enableRegistry) {
    config.enableRegistry = true;
    config.registryPort = form.registryPort;
  }
  return config;
}

/** The number limits of the form's inputs (an emptied field counts as 0). */
export function createFormValid(form: CreateForm): boolean {
  const ok = (n: number, min: number) => Number.isFinite(n) && n >= min;
  return (
    ok(form.servers, 1) &&
    ok(form.agents, 0) &&
    form.portMappings.every((p) => ok(p.host, 1) && ok(p.container, 1)) &&
    (!form.enableRegistry || ok(form.registryPort, 1))
  );
}

/** Compared without regard to case; anything else is neither. */
export function statusStyle(status: string): "running" | "stopped" | "other" {
  const s = status.toLowerCase();
  return s === "running" ? "running" : s === "stopped" ? "stopped" : "other";
}
