// The build dialog's form, the request it becomes and the form a stored request gives back.
import type { BuildImageRequestData } from "../../../commands/generated/types";

export interface KeyValueRow {
  key: string;
  value: string;
}

export const NETWORK_MODES = ["default", "bridge", "host", "none"] as const;

export interface BuildForm {
  dockerfilePath: string;
  imageTag: string;
  contextPath: string;
  noCache: boolean;
  pull: boolean;
  rm: boolean;
  forceRm: boolean;
  squash: boolean;
  target: string;
  platform: string;
  networkMode: string;
  /** Number fields are kept as typed; they become integers only in the request. */
  memory: string;
  memorySwap: string;
  cpuShares: string;
  shmSize: string;
  cpuPeriod: string;
  cpuQuota: string;
  cpusetCpus: string;
  labels: KeyValueRow[];
  buildArgs: KeyValueRow[];
  extraHosts: KeyValueRow[];
  cacheFrom: string[];
}

export const EMPTY_FORM: BuildForm = {
  dockerfilePath: "",
  imageTag: "",
  contextPath: "",
  noCache: false,
  pull: false,
  rm: false,
  forceRm: false,
  squash: false,
  target: "",
  platform: "",
  networkMode: "",
  memory: "",
  memorySwap: "",
  cpuShares: "",
  shmSize: "",
  cpuPeriod: "",
  cpuQuota: "",
  cpusetCpus: "",
  labels: [],
  buildArgs: [],
  extraHosts: [],
  cacheFrom: [],
};

/** The tag as the engine accepts it: repository names are lower case, and blanks around it are typing slips. */
export const normaliseTag = (typed: string) => typed.toLowerCase().trim();

/** Rows as an object; a later row with the same key wins, as the engine would read repeated options. */
export function rowsToObject(rows: KeyValueRow[]): Record<string, string> {
  const out: Record<string, string> = {};
  for (const row of rows) out[row.key] = row.value;
  return out;
}

/** A whole number in decimal, or null when the text is not one. */
export function readInteger(text: string): number | null {
  const trimmed = text.trim();
  return /^-?\d+$/.test(trimmed) ? Number(trimmed) : null;
}

const UNITS = ["", "k", "m", "g", "t", "p"];

/**
 * A size in bytes as the docker CLI reads it ("512m", "1.5g", "64 MiB": powers of 1024), or
 * null when the text is not one; "-1" (unlimited swap) stands for itself. Reading "512m" as
 * 512 would give a build 512 bytes of memory.
 */
export function readSize(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === "-1") return -1;
  const match = /^(\d+(?:\.\d+)?) ?([kmgtp])?(?:i?b)?$/i.exec(trimmed);
  if (!match) return null;
  return Math.floor(Number(match[1]) * 1024 ** UNITS.indexOf((match[2] ?? "").toLowerCase()));
}

type NumberField = "memory" | "memorySwap" | "cpuShares" | "shmSize" | "cpuPeriod" | "cpuQuota";

/** The number fields with the request key each becomes and how its text is read. */
export const NUMBER_FIELDS: { field: NumberField; key: "memory" | "memswap" | "cpushares" | "shmsize" | "cpuperiod" | "cpuquota"; read: (text: string) => number | null }[] = [
  { field: "memory", key: "memory", read: readSize },
  { field: "memorySwap", key: "memswap", read: readSize },
  { field: "cpuShares", key: "cpushares", read: readInteger },
  { field: "cpuPeriod", key: "cpuperiod", read: readInteger },
  { field: "cpuQuota", key: "cpuquota", read: readInteger },
  { field: "shmSize", key: "shmsize", read: readSize },
];

/** The number fields whose text does not read as their kind of number; empty ones are absent, not wrong. */
export const invalidNumbers = (form: BuildForm): NumberField[] =>
  NUMBER_FIELDS.filter(({ field, read }) => form[field].trim() !== "" && read(form[field]) === null).map(({ field }) => field);

/**
 * The folder the Dockerfile's path is made relative to: the context, or the Dockerfile's own
 * folder when its path has one, or the working folder.
 */
export function relativeBase(form: Pick<BuildForm, "contextPath" | "dockerfilePath">): string {
  if (form.contextPath) return form.contextPath;
  const at = Math.max(form.dockerfilePath.lastIndexOf("/"), form.dockerfilePath.lastIndexOf("\\"));
  return at > 0 ? form.dockerfilePath.slice(0, at) : ".";
}

/** The request sent to the core; `dockerfile` is the Dockerfile's path relative to the base. */
export function buildRequest(form: BuildForm, dockerfile: string): BuildImageRequestData {
  const request: BuildImageRequestData = {
    dockerfile_path: form.dockerfilePath,
    dockerfile,
    t: form.imageTag.trim(),
    remote: "",
    q: false,
    nocache: form.noCache,
    pull: form.pull,
    rm: form.rm,
    forcerm: form.forceRm,
    squash: form.squash,
    cachefrom: [...form.cacheFrom],
    cpusetcpus: form.cpusetCpus,
    networkmode: form.networkMode,
    platform: form.platform,
    target: form.target,
    buildargs: rowsToObject(form.buildArgs),
    labels: rowsToObject(form.labels),
    version: "BuilderV1",
  };
  if (form.contextPath) request.context_path = form.contextPath;
  if (form.extraHosts.length) request.extrahosts = form.extraHosts.map((h) => `${h.key}:${h.value}`).join(",");
  for (const { field, key, read } of NUMBER_FIELDS) {
    const value = form[field].trim() === "" ? null : read(form[field]);
    if (value !== null) request[key] = value;
  }
  return request;
}

const text = (v: unknown) => (typeof v === "string" ? v : "");
const numberText = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? String(v) : "");
const sortedRows = (v: unknown): KeyValueRow[] =>
  v && typeof v === "object"
    ? Object.keys(v as Record<string, unknown>)
        .sort()
        .map((key) => ({ key, value: text((v as Record<string, unknown>)[key]) }))
    : [];

/** The form a stored request fills, for a rebuild. */
export function formFromRequest(stored: Record<string, unknown>): BuildForm {
  const hosts = text(stored.extrahosts)
    .split(",")
    .filter((part) => part !== "")
    .map((part) => {
      const at = part.indexOf(":");
      return at < 0 ? { key: part, value: "" } : { key: part.slice(0, at), value: part.slice(at + 1) };
    });
  return {
    dockerfilePath: text(stored.dockerfile_path),
    imageTag: text(stored.t),
    contextPath: text(stored.context_path),
    noCache: stored.nocache === true,
    pull: stored.pull === true,
    rm: stored.rm === true,
    forceRm: stored.forcerm === true,
    squash: stored.squash === true,
    target: text(stored.target),
    platform: text(stored.platform),
    networkMode: text(stored.networkmode),
    memory: numberText(stored.memory),
    memorySwap: numberText(stored.memswap),
    cpuShares: numberText(stored.cpushares),
    shmSize: numberText(stored.shmsize),
    cpuPeriod: numberText(stored.cpuperiod),
    cpuQuota: numberText(stored.cpuquota),
    cpusetCpus: text(stored.cpusetcpus),
    labels: sortedRows(stored.labels),
    buildArgs: sortedRows(stored.buildargs),
    extraHosts: hosts,
    cacheFrom: Array.isArray(stored.cachefrom) ? stored.cachefrom.filter((s): s is string => typeof s === "string") : [],
  };
}
