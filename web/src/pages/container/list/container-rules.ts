// The container list's rules, kept apart from the components: names, row keys,
// search matching, port labels, details badges, grouping by compose project and
// the names batch actions act on.
import type { ComposeProject } from "../../../commands/compose";
import type { ContainerPort, ContainerSummary } from "../../../commands/container";

export const COMPOSE_PROJECT_LABEL = "com.docker.compose.project";
export const COMPOSE_SERVICE_LABEL = "com.docker.compose.service";

/** The page's name for a container: its first name ("" when it has none). */
export const containerName = (c: ContainerSummary): string => c.Names?.[0] ?? "";

export const isRunning = (c: ContainerSummary): boolean => (c.State ?? "").toLowerCase() === "running";

/** Id, else the first name, else "row-" and the row's position. */
export const containerRowKey = (c: ContainerSummary, index: number): string => c.Id || c.Names?.[0] || `row-${index}`;

/** The short id the tables and summaries show. */
export const shortId = (id: string | undefined): string => (id ?? "").slice(0, 12);

/** True when the container matches the search text (trimmed, case-insensitive). */
export function matchesSearch(c: ContainerSummary, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  const texts = [(c.Names ?? []).join(" "), c.Id, c.Image, c.Status, c.State];
  if (texts.some((t) => typeof t === "string" && t.toLowerCase().includes(q))) return true;
  return (c.Ports ?? []).some((p) => {
    const parts = [p.PublicPort, p.PrivatePort, p.Type, p.IP].filter((v) => v !== undefined && v !== null).map((v) => String(v).toLowerCase());
    if (p.PublicPort && p.PrivatePort) parts.push(`${p.PublicPort}:${p.PrivatePort}`);
    return parts.some((t) => t.includes(q));
  });
}

/** "8080:80" for a published port, "80" for an exposed one; one label per mapping (IPv4 and IPv6 alike). */
export function portLabels(ports: ContainerPort[] | undefined): string[] {
  const out: string[] = [];
  for (const p of ports ?? []) {
    if (!p.PrivatePort) continue;
    const label = p.PublicPort ? `${p.PublicPort}:${p.PrivatePort}` : String(p.PrivatePort);
    if (!out.includes(label)) out.push(label);
  }
  return out;
}

/** A port record of the details: "0.0.0.0:8080 80/tcp", without the address part when no IP is set. */
export function portDetail(p: ContainerPort): string {
  const address = p.IP ? `${p.IP}:` : "";
  return `${address}${p.PublicPort ?? ""} ${p.PrivatePort ?? ""}/${p.Type ?? ""}`;
}

/** One badge text per field of a mount record: "Type: volume". */
export const mountFields = (mount: object): string[] =>
  Object.entries(mount)
    .filter(([, v]) => v !== undefined && v !== null)
    .map(([k, v]) => `${k}: ${String(v)}`);

/** "key=value" per label, shortest first. */
export const labelTexts = (labels: Record<string, string> | undefined): string[] =>
  Object.entries(labels ?? {})
    .map(([k, v]) => `${k}=${v}`)
    .sort((a, b) => a.length - b.length);

/** A row can expand when it has ports, labels or networks to show. */
export const hasDetails = (c: ContainerSummary): boolean =>
  !!c.Ports?.length || Object.keys(c.Labels ?? {}).length > 0 || Object.keys(c.NetworkSettings?.Networks ?? {}).length > 0;

/** The names a batch action sends: each selected row's first name (its Id when nameless), once. */
export function batchItems(selected: ContainerSummary[]): string[] {
  const out: string[] = [];
  for (const c of selected) {
    const item = c.Names?.[0] || c.Id;
    if (!out.includes(item)) out.push(item);
  }
  return out;
}

/** How a batch item is listed in its confirmation. */
export function batchItemLabel(item: string, unnamed: string): string {
  const bare = item.replace(/^\/+/, "");
  return bare || unnamed;
}

export interface ProjectGroup {
  project: ComposeProject;
  containers: ContainerSummary[];
}
export interface ContainerGroups {
  projects: ProjectGroup[];
  standalone: ContainerSummary[];
}

const serviceOf = (c: ContainerSummary) => c.Labels?.[COMPOSE_SERVICE_LABEL] ?? "";

/**
 * One group per project of the project list, in its order (also a project none of whose
 * containers is listed), its containers by service; the containers without a project label
 * are standalone. A container naming a project that is not in the list is in no group.
 */
export function groupByProject(containers: ContainerSummary[], projects: ComposeProject[]): ContainerGroups {
  const members = new Map<string, ContainerSummary[]>();
  const standalone: ContainerSummary[] = [];
  for (const c of containers) {
    const project = c.Labels?.[COMPOSE_PROJECT_LABEL];
    if (project === undefined) {
      standalone.push(c);
      continue;
    }
    const list = members.get(project);
    if (list) list.push(c);
    else members.set(project, [c]);
  }
  return {
    projects: projects.map((project) => ({
      project,
      containers: [...(members.get(project.name) ?? [])].sort((a, b) => serviceOf(a).localeCompare(serviceOf(b))),
    })),
    standalone,
  };
}
