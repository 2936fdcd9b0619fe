// The texts of the template forms read into records and back, the names a
// deployment proposes, the compose text's services, and the list's filter and order.
import { parse as parseYaml } from "yaml";
import type { ContainerTemplate, TemplateConfig, TemplateEnvEntry } from "../../db/template-service";
import type { StackTemplate } from "../../db/stack-template-service";

export const SECRET_MARK = "#secret";

/** One line per entry, KEY=value; a secret entry shows its mark instead of a value. */
export function envToText(entries: TemplateEnvEntry[] | undefined): string {
  return (entries ?? []).map((e) => (e.secret ? `${e.key}= ${SECRET_MARK}` : `${e.key}=${e.value}`)).join("\n");
}

/** Entries of the environment text; a marked line is secret and its value is never kept. */
export function parseEnvText(text: string): TemplateEnvEntry[] {
  const out: TemplateEnvEntry[] = [];
  for (const raw of text.split("\n")) {
    let line = raw.trim();
    if (!line) continue;
    const secret = line.includes(SECRET_MARK);
    if (secret) line = line.replace(SECRET_MARK, "").trim();
    const eq = line.indexOf("=");
    const key = (eq < 0 ? line : line.slice(0, eq)).trim();
    // A line without a name would reach the engine as "=value", which it refuses.
    if (!key) continue;
    out.push({ key, value: secret || eq < 0 ? "" : line.slice(eq + 1).trim(), secret });
  }
  return out;
}

type Bindings = NonNullable<NonNullable<TemplateConfig["HostConfig"]>["PortBindings"]>;

/**
 * Port lines [ip:]hostPort:containerPort[/protocol] into bindings keyed by the container
 * port; a line without a container part is skipped.
 */
export function parsePortsText(text: string): Bindings {
  const out: Bindings = {};
  for (const raw of text.split("\n")) {
    const line = raw.trim();
    const last = line.lastIndexOf(":");
    if (!line || last < 0) continue;
    let container = line.slice(last + 1).trim();
    const front = line.slice(0, last);
    if (!container) continue;
    if (!container.includes("/")) container += "/tcp";
    const hostAt = front.lastIndexOf(":");
    // An address in brackets (IPv6) holds colons of its own.
    const bracketed = front.startsWith("[") && front.indexOf("]") > hostAt;
    const binding =
      hostAt < 0 || bracketed
        ? { HostPort: front.trim() }
        : { HostIp: front.slice(0, hostAt).trim().replace(/^\[(.*)\]$/, "$1"), HostPort: front.slice(hostAt + 1).trim() };
    out[container] = [binding];
  }
  return out;
}

export function portsToText(bindings: Bindings | undefined): string {
  return Object.entries(bindings ?? {})
    .map(([key, list]) => {
      const b = list[0] ?? { HostPort: "" };
      const ip = b.HostIp ? (b.HostIp.includes(":") ? `[${b.HostIp}]:` : `${b.HostIp}:`) : "";
      return `${ip}${b.HostPort}:${key}`;
    })
    .join("\n");
}

export const splitTags = (text: string): string[] | undefined => {
  const tags = text.split(",").map((t) => t.trim()).filter(Boolean);
  return tags.length ? tags : undefined;
};
export const splitWords = (text: string): string[] => text.split(" ").map((w) => w.trim()).filter(Boolean);
export const splitLines = (text: string): string[] => text.split("\n").map((l) => l.trim()).filter(Boolean);

/**
 * The container name a deployment proposes: the template's name in the characters the engine
 * takes (anything else becomes "-", runs collapsed, no hyphen or dot at the ends), then the time.
 */
export function defaultContainerName(templateName: string, now: number): string {
  const base = templateName
    .toLowerCase()
    .replace(/[^a-z0-9_.-]/g, "-")
    .replace(/-+/g, "-")
    .replace(/^[^a-z0-9]+/, "")
    .replace(/-+$/, "");
  return `${base || "template"}-${now}`;
}

/** The project name proposed for a stack: lower case, a to z, 0 to 9 and single hyphens. */
export function stackProjectName(name: string): string {
  return name
    .toLowerCase()
    .replace(/[^a-z0-9-]/g, "-")
    .replace(/-+/g, "-")
    .replace(/^-/, "")
    .replace(/-$/, "");
}

/** KEY=value lines; "#" lines and blank lines skipped, a later key wins. */
export function parseOverrides(text: string): Record<string, string> {
  // A Map, then own properties: a key such as "__proto__" is a variable like any other, never the object's prototype.
  const out = new Map<string, string>();
  for (const raw of text.split("\n")) {
    const line = raw.trim();
    if (!line || line.startsWith("#")) continue;
    const eq = line.indexOf("=");
    if (eq < 0) {
      out.set(line, "");
      continue;
    }
    const key = line.slice(0, eq).trim();
    if (key) out.set(key, line.slice(eq + 1).trim());
  }
  return Object.fromEntries(out);
}

const NOT_SERVICES = new Set(["version", "networks", "volumes", "configs", "secrets"]);

/** The service names of a compose text, in document order, and what kept it from having any. */
export function parseComposeServices(text: string): { services: string[]; warnings: string[] } {
  let doc: unknown;
  try {
    doc = parseYaml(text, { mapAsMap: true });
  } catch (error) {
    return { services: [], warnings: [`YAML parse error: ${error instanceof Error ? error.message : String(error)}`] };
  }
  if (!(doc instanceof Map)) return { services: [], warnings: ["Invalid YAML: not an object"] };
  const declared = doc.get("services");
  const map: unknown = declared ? declared : doc;
  if (!(map instanceof Map) && !Array.isArray(map)) return { services: [], warnings: ["No services found in compose file"] };
  const entries: [unknown, unknown][] = map instanceof Map ? [...map.entries()] : map.map((v, i) => [String(i), v]);
  const services: string[] = [];
  for (const [key, value] of entries) {
    const name = String(key);
    if (NOT_SERVICES.has(name) || name.startsWith("x-")) continue;
    if (value instanceof Map || Array.isArray(value)) services.push(name);
  }
  return { services, warnings: services.length ? [] : ["No valid services found in compose file"] };
}

/** The engine's creation body for a deployment, secret entries taking the values just typed. */
export function buildCreateBody(config: TemplateConfig, secrets: Record<string, string>): Record<string, unknown> {
  const host = config.HostConfig ?? {};
  const env = (config.Env ?? []).map((e) => `${e.key}=${e.secret ? (secrets[e.key] ?? "") : e.value}`);
  return {
    Image: config.Image ?? "",
    Hostname: config.Hostname,
    User: config.User,
    Tty: config.Tty,
    OpenStdin: config.OpenStdin,
    WorkingDir: config.WorkingDir,
    ...(env.length ? { Env: env } : {}),
    Cmd: config.Cmd,
    HostConfig: {
      Binds: host.Binds,
      NetworkMode: host.NetworkMode ?? "",
      PortBindings: host.PortBindings,
      RestartPolicy: { Name: host.RestartPolicy?.Name ?? "" },
      Privileged: host.Privileged,
      AutoRemove: host.AutoRemove,
    },
  };
}

const contains = (text: string | undefined, search: string) => (text ?? "").toLowerCase().includes(search);

export function templateMatches(t: ContainerTemplate, search: string, category: string): boolean {
  const s = search.toLowerCase();
  const inSearch = !s || contains(t.metadata.name, s) || contains(t.metadata.description, s) || contains(t.config.Image, s) || (t.metadata.tags ?? []).some((tag) => contains(tag, s));
  return inSearch && (category === "all" || t.metadata.category === category);
}

export function stackMatches(t: StackTemplate, search: string, category: string): boolean {
  const s = search.toLowerCase();
  const inSearch = !s || contains(t.metadata.name, s) || contains(t.metadata.description, s) || t.services.some((n) => contains(n, s)) || (t.metadata.tags ?? []).some((tag) => contains(tag, s));
  return inSearch && (category === "all" || t.metadata.category === category);
}

/** Pinned first, then the most recently changed. */
export function byPinThenUpdate<T extends { pinned: boolean; updatedAt: string }>(list: T[]): T[] {
  return [...list].sort((a, b) => (a.pinned === b.pinned ? (a.updatedAt < b.updatedAt ? 1 : a.updatedAt > b.updatedAt ? -1 : 0) : a.pinned ? -1 : 1));
}

export const CATEGORY_ICONS: Record<string, string> = { database: "🗄️", web: "🌐", cache: "⚡", "message-queue": "📨", tool: "🔧", other: "📦" };
export const STACK_OTHER_ICON = "🗂️";
