// The creation dialog's state and the record it sends: defaults, the four texts that are
// converted only when the record is built, a pasted command and a cloned container.
import type { ContainerCreateConfig, CreateContainerParams, HostConfigRecord, PortBinding } from "./create-types";
import type { ParsedDockerRun } from "./docker-run-parse";
import { parsePortSpec } from "./docker-run-ports";
import { joinWords, wordsOf } from "../../../lib/shell-words";

export interface CreateFormState {
  name: string;
  platform: string;
  config: ContainerCreateConfig;
  /** One environment entry per line. */
  envText: string;
  /** The command, words separated by blanks (quotes group). */
  cmdText: string;
  /** One bind per line. */
  bindsText: string;
  /** One port mapping per line. */
  portsText: string;
}

export function defaultConfig(): ContainerCreateConfig {
  return {
    Image: "",
    Hostname: "",
    Domainname: "",
    User: "",
    WorkingDir: "",
    StopSignal: "",
    MacAddress: "",
    AttachStdin: false,
    AttachStdout: true,
    AttachStderr: true,
    Tty: false,
    OpenStdin: false,
    StdinOnce: false,
    NetworkDisabled: false,
    Env: [],
    Cmd: [],
    Entrypoint: [],
    Shell: [],
    Labels: {},
    ExposedPorts: {},
    Volumes: {},
    HostConfig: {
      Binds: [],
      NetworkMode: "",
      PortBindings: {},
      RestartPolicy: { Name: "" },
      AutoRemove: false,
      Privileged: false,
      PublishAllPorts: false,
      ReadonlyRootfs: false,
      Dns: [],
      DnsSearch: [],
      ExtraHosts: [],
      CapAdd: [],
      CapDrop: [],
      CpusetCpus: "",
      CpusetMems: "",
    },
    NetworkingConfig: { EndpointsConfig: {} },
  };
}

export const initialFormState = (): CreateFormState => ({
  name: "",
  platform: "",
  config: defaultConfig(),
  envText: "",
  cmdText: "",
  bindsText: "",
  portsText: "",
});

const lines = (text: string): string[] => text.split(/\r?\n/).filter((l) => l.trim() !== "");

/**
 * Port bindings of the port lines: [address:]hostPort:containerPort[/protocol] ("[v6]:" for an
 * IPv6 address), or the container port alone, published on a host port the engine picks (as
 * `-p 80` means). Ranges publish one binding per port; the key gets "/tcp" when it names no
 * protocol; a line that does not read adds nothing; every binding of a key is kept.
 */
export function portBindingsOf(text: string): Record<string, PortBinding[]> {
  const out: Record<string, PortBinding[]> = {};
  for (const line of lines(text)) {
    for (const { key, binding } of parsePortSpec(line.trim()) ?? []) (out[key] ??= []).push(binding);
  }
  return out;
}

/** A bind line without a colon names only a path inside the container: an anonymous volume. */
const anonymous = (line: string) => !line.includes(":");

/** The parameters and the record the form stands for. */
export function buildCreateRequest(form: CreateFormState): { params: CreateContainerParams; config: ContainerCreateConfig } {
  const config: ContainerCreateConfig = structuredClone(form.config);
  const host: HostConfigRecord = (config.HostConfig ??= {});
  if (form.envText.trim()) config.Env = lines(form.envText);
  if (form.cmdText.trim()) config.Cmd = wordsOf(form.cmdText);
  if (form.bindsText.trim()) {
    const binds = lines(form.bindsText);
    host.Binds = binds.filter((b) => !anonymous(b));
    const volumes = (config.Volumes = { ...(config.Volumes ?? {}) });
    for (const path of binds.filter(anonymous)) volumes[path.trim()] = {};
  }
  if (form.portsText.trim()) host.PortBindings = portBindingsOf(form.portsText);
  // An empty list would replace the image's own entry point (and shell) with nothing.
  if (config.Entrypoint?.length === 0) delete config.Entrypoint;
  if (config.Shell?.length === 0) delete config.Shell;
  // The engine publishes only ports the container exposes.
  const bound = Object.keys(host.PortBindings ?? {});
  if (bound.length) {
    const exposed = (config.ExposedPorts = { ...(config.ExposedPorts ?? {}) });
    for (const key of bound) exposed[key] = {};
  }
  const params: CreateContainerParams = { name: form.name };
  if (form.platform) params.platform = form.platform;
  return { params, config };
}

/** The form of a pasted command: it replaces everything, so values it does not carry are absent. */
export function formFromParsed(parsed: ParsedDockerRun): CreateFormState {
  return {
    name: parsed.params.name,
    platform: parsed.params.platform ?? "",
    config: parsed.config,
    envText: parsed.env,
    cmdText: parsed.cmd,
    bindsText: parsed.binds,
    portsText: parsed.ports,
  };
}

type Inspect = Record<string, unknown>;

// What else a clone takes from the container's record: every setting the form and its
// command line hold, so the clone is the same container (a value the record leaves out
// keeps what the form had).
const CLONED_CONFIG = ["StopSignal", "StopTimeout", "MacAddress", "Labels", "ExposedPorts", "Volumes", "Healthcheck", "Entrypoint", "Shell", "NetworkDisabled"];
const CLONED_HOST = [
  "Init", "PublishAllPorts", "OomKillDisable", "Mounts", "Dns", "DnsSearch", "DnsOptions", "ExtraHosts", "VolumesFrom", "SecurityOpt",
  "DeviceCgroupRules", "GroupAdd", "Devices", "Ulimits", "Sysctls", "StorageOpt", "LogConfig", "Tmpfs", "ShmSize", "VolumeDriver",
  "IpcMode", "PidMode", "UTSMode", "UsernsMode", "CgroupnsMode", "CgroupParent", "Runtime", "DeviceRequests", "MemoryReservation",
  "MemorySwappiness", "CpuPeriod", "CpuQuota", "CpusetMems", "BlkioWeight", "BlkioWeightDevice", "BlkioDeviceReadBps",
  "BlkioDeviceWriteBps", "BlkioDeviceReadIOps", "BlkioDeviceWriteIOps", "OomScoreAdj",
];

/** A link as the engine reports it ("/db:/web/database") in the form it was given ("db:database"). */
const linkOf = (link: string) => {
  const m = /^\/([^:]+):\/[^/]+\/(.+)$/.exec(link);
  return m ? `${m[1]}:${m[2]}` : link;
};

/** A port line that publishes the binding's container port at its address, on a host port the engine picks. */
const clonedPortLine = (key: string, b: PortBinding) => {
  const ip = b.HostIp ?? "";
  return `${!ip ? "" : ip.includes(":") ? `[${ip}]:` : `${ip}:`}:${key}`;
};

/** The form with a container's inspect record laid over it (a clone keeps what the record does not name). */
export function formWithClone(form: CreateFormState, source: Inspect): CreateFormState {
  const config = (source.Config ?? {}) as ContainerCreateConfig;
  const host = (source.HostConfig ?? {}) as HostConfigRecord;
  const name = typeof source.Name === "string" ? source.Name.replace(/^\//, "") : "";
  const next: CreateFormState = structuredClone(form);
  next.name = `${name}-clone`;
  const c = next.config;
  c.Image = config.Image ?? c.Image;
  c.Hostname = config.Hostname ?? "";
  c.Domainname = config.Domainname ?? "";
  c.User = config.User ?? "";
  c.WorkingDir = config.WorkingDir ?? "";
  c.Tty = config.Tty ?? false;
  c.OpenStdin = config.OpenStdin ?? false;
  const h: HostConfigRecord = (c.HostConfig ??= {});
  h.Privileged = host.Privileged ?? false;
  h.ReadonlyRootfs = host.ReadonlyRootfs ?? false;
  h.AutoRemove = host.AutoRemove ?? false;
  h.NetworkMode = host.NetworkMode;
  h.CpusetCpus = host.CpusetCpus ?? "";
  for (const key of ["RestartPolicy", "Memory", "MemorySwap", "CpuShares", "NanoCpus", "PidsLimit", "CapAdd", "CapDrop"]) {
    (h as Record<string, unknown>)[key] = host[key] ?? undefined;
  }
  for (const key of CLONED_CONFIG) if (config[key] !== undefined && config[key] !== null) c[key] = structuredClone(config[key]);
  for (const key of CLONED_HOST) if (host[key] !== undefined && host[key] !== null) h[key] = structuredClone(host[key]);
  if (Array.isArray(host.Links) && host.Links.length) h.Links = (host.Links as string[]).map(linkOf);
  if (config.Env?.length) {
    // The text holds one entry per line; entries with line breaks of their own stay in the record.
    if (config.Env.some((e) => /[\r\n]/.test(e))) {
      c.Env = [...config.Env];
      next.envText = "";
    } else next.envText = config.Env.join("\n");
  }
  if (config.Cmd?.length) next.cmdText = joinWords(config.Cmd);
  if (host.Binds?.length) next.bindsText = host.Binds.join("\n");
  // The same container ports at the same addresses, on host ports the engine chooses.
  if (host.PortBindings) {
    next.portsText = Object.entries(host.PortBindings)
      .flatMap(([key, list]) => (list ?? []).map((b) => clonedPortLine(key, b)))
      .join("\n");
  }
  return next;
}

// --- the controls bound straight to the record -------------------------------------

/** A comma list: items joined by ", "; an edit is split at ",", trimmed, empty items dropped. */
export const commaList = {
  show: (list: string[] | undefined) => (list ?? []).join(", "),
  read: (text: string) =>
    text
      .split(",")
      .map((s) => s.trim())
      .filter(Boolean),
};

/** A line list: one item per line; blank lines dropped, lines trimmed when asked. */
export const lineList = {
  show: (list: string[] | undefined) => (list ?? []).join("\n"),
  read: (text: string, trim: boolean) =>
    text
      .split(/\r?\n/)
      .map((l) => (trim ? l.trim() : l))
      .filter((l) => l.trim() !== ""),
};

/** A JSON field: the value indented by two, or empty when absent. */
export const jsonText = (value: unknown): string => (value === undefined || value === null ? "" : JSON.stringify(value, null, 2));

/**
 * An edit of a JSON field: empty stands for an empty record or list; text that does not parse,
 * or parses to the other kind, is no value (the field keeps its last good one).
 */
export function readJson(text: string, kind: "record" | "list"): { ok: true; value: unknown } | { ok: false } {
  if (!text.trim()) return { ok: true, value: kind === "list" ? [] : {} };
  try {
    const value = JSON.parse(text);
    const isList = Array.isArray(value);
    const isRecord = value !== null && typeof value === "object" && !isList;
    return (kind === "list" ? isList : isRecord) ? { ok: true, value } : { ok: false };
  } catch {
    return { ok: false };
  }
}
