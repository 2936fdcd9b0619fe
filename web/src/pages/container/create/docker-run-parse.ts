// A pasted `docker run` line turned into the creation dialog's state. Anything the line
// cannot say for sure (an option this tool does not know, a value that does not read, a
// quote left open, no image) fails naming that part, so nothing is loaded half-read.
import type { ContainerCreateConfig, CreateContainerParams, HealthConfig, HostConfigRecord } from "./create-types";
import { cpusToNano, parseDuration, parseSize } from "./docker-run-units";
import { joinWords, splitWords } from "./docker-run-words";

export interface ParsedDockerRun {
  params: CreateContainerParams;
  config: ContainerCreateConfig;
  /** One entry per line, as written. */
  env: string;
  ports: string;
  binds: string;
  /** The command words after the image, quoted where a word holds blanks or quotes. */
  cmd: string;
}

export type DockerRunParseError =
  | { code: "empty" }
  | { code: "notRun"; part: string }
  | { code: "unclosedQuote"; part: string }
  | { code: "unknownFlag"; part: string }
  | { code: "missingValue"; part: string }
  | { code: "invalidValue"; part: string; value: string }
  | { code: "noImage" }
  | { code: "unexpected"; part: string };

export type DockerRunParseResult = { ok: true; value: ParsedDockerRun } | { ok: false; error: DockerRunParseError };

/** What a flag's handler reports back: nothing when the value was taken. */
type Outcome = DockerRunParseError | void;

class Walk {
  params: CreateContainerParams = { name: "" };
  config: ContainerCreateConfig = { HostConfig: {}, NetworkingConfig: { EndpointsConfig: {} } };
  env: string[] = [];
  ports: string[] = [];
  binds: string[] = [];
  exposed: string[] = [];
  labels: Record<string, string> | null = null;
  logOptions: Record<string, string> = {};
  health: { test: string[]; interval?: number; timeout?: number; retries?: number; startPeriod?: number } = { test: [] };

  get host(): HostConfigRecord {
    return this.config.HostConfig as HostConfigRecord;
  }
  push(key: string, item: unknown) {
    this.host[key] = [...((this.host[key] as unknown[] | undefined) ?? []), item];
  }
  put(key: string, name: string, value: string) {
    this.host[key] = { ...((this.host[key] as Record<string, string> | undefined) ?? {}), [name]: value };
  }
}

interface Flag {
  takes: boolean;
  apply(w: Walk, value: string, flag: string): Outcome;
}

const invalid = (part: string, value: string): DockerRunParseError => ({ code: "invalidValue", part, value });

// The setters' own results are dropped: only a handler's failure is an outcome.
const sw = (apply: (w: Walk) => unknown): Flag => ({
  takes: false,
  apply(w) {
    apply(w);
  },
});
const text = (apply: (w: Walk, v: string) => unknown): Flag => ({
  takes: true,
  apply(w, v) {
    apply(w, v);
  },
});
const reading =
  (read: (v: string) => number | undefined, apply: (w: Walk, n: number) => unknown): Flag => ({
    takes: true,
    apply(w, v, flag) {
      const n = read(v);
      if (n === undefined) return invalid(flag, v);
      apply(w, n);
    },
  });

function integer(v: string): number | undefined {
  return /^-?\d+$/.test(v) ? Number(v) : undefined;
}

/** A size, or -1: the engine's notation for swap without a limit. */
const swapSize = (v: string) => (v === "-1" ? -1 : parseSize(v));

const int = (apply: (w: Walk, n: number) => unknown) => reading(integer, apply);
const size = (apply: (w: Walk, n: number) => unknown) => reading(parseSize, apply);
const duration = (apply: (w: Walk, n: number) => unknown) => reading(parseDuration, apply);
const top = (key: keyof ContainerCreateConfig) => text((w, v) => ((w.config as Record<string, unknown>)[key] = v));
const hostText = (key: string) => text((w, v) => (w.host[key] = v));
const hostTrue = (key: string) => sw((w) => (w.host[key] = true));
const hostList = (key: string) => text((w, v) => w.push(key, v));

/** key=value: the value is everything after the first "=" (empty without one). */
function keyValue(v: string): [string, string] {
  const at = v.indexOf("=");
  return at < 0 ? [v, ""] : [v.slice(0, at), v.slice(at + 1)];
}

const hostMap = (key: string): Flag => ({
  takes: true,
  apply(w, v, flag) {
    const [name, value] = keyValue(v);
    if (!name) return invalid(flag, v);
    w.put(key, name, value);
  },
});

/** path:number, both parts required. */
const pathRate =
  (key: string, field: "Weight" | "Rate", read: (v: string) => number | undefined): Flag => ({
    takes: true,
    apply(w, v, flag) {
      const at = v.lastIndexOf(":");
      const path = at < 0 ? "" : v.slice(0, at);
      const n = at < 0 ? undefined : read(v.slice(at + 1));
      if (!path || n === undefined) return invalid(flag, v);
      w.push(key, { Path: path, [field]: n });
    },
  });

const RESTART_POLICIES = new Set(["no", "always", "unless-stopped", "on-failure"]);

function restart(w: Walk, v: string, flag: string): Outcome {
  const at = v.indexOf(":");
  const name = at < 0 ? v : v.slice(0, at);
  const count = at < 0 ? undefined : integer(v.slice(at + 1));
  if (!RESTART_POLICIES.has(name) || (at >= 0 && count === undefined)) return invalid(flag, v);
  w.host.RestartPolicy = count === undefined ? { Name: name } : { Name: name, MaximumRetryCount: count };
}

function mount(w: Walk, v: string, flag: string): Outcome {
  const options = new Map<string, string | true>();
  for (const item of v.split(",")) {
    const at = item.indexOf("=");
    if (at < 0) options.set(item, true);
    else options.set(item.slice(0, at), item.slice(at + 1));
  }
  const read = (...keys: string[]) => {
    for (const k of keys) {
      const value = options.get(k);
      if (typeof value === "string") return value;
    }
    return undefined;
  };
  const type = read("type", "Type");
  const target = read("target", "dst", "destination");
  const source = read("source", "src");
  const readOnly = ["readonly", "ro"].some((k) => options.get(k) === true || options.get(k) === "true");
  if (!target) return invalid(flag, v);
  if (type === "volume") {
    w.push("Mounts", { Type: "volume", Target: target, Source: source, ReadOnly: readOnly });
  } else if (type === "tmpfs") {
    w.push("Mounts", { Type: "tmpfs", Target: target });
  } else {
    if (!source) return invalid(flag, v);
    w.binds.push(`${source}:${target}${readOnly ? ":ro" : ""}`);
  }
}

function gpus(w: Walk, v: string, flag: string): Outcome {
  const request: Record<string, unknown> = { Capabilities: [["gpu"]] };
  if (v === "all") request.Count = -1;
  else if (/^\d+$/.test(v)) request.Count = Number(v);
  else {
    for (const item of v.split(",")) {
      const [key, value] = keyValue(item);
      if (key === "count") {
        const count = value === "all" ? -1 : integer(value);
        if (count === undefined) return invalid(flag, v);
        request.Count = count;
      } else if (key === "device") request.DeviceIDs = value.split(",");
      else if (key === "driver") request.Driver = value;
      else if (key === "capabilities") request.Capabilities = [value.split(",")];
    }
  }
  w.push("DeviceRequests", request);
}

function device(w: Walk, v: string, flag: string): Outcome {
  const [host, container, permissions] = v.split(":");
  if (!host) return invalid(flag, v);
  // As the engine's own client does: the same path inside, every permission.
  w.push("Devices", { PathOnHost: host, PathInContainer: container || host, CgroupPermissions: permissions || "rwm" });
}

function ulimit(w: Walk, v: string, flag: string): Outcome {
  const [name, limits] = keyValue(v);
  const [soft, hard] = limits.split("=")[0].split(":");
  const softN = soft ? integer(soft) : undefined;
  const hardN = hard === undefined ? softN : hard ? integer(hard) : undefined;
  if (!name || !limits || (soft && softN === undefined) || (hard && hardN === undefined)) return invalid(flag, v);
  w.push("Ulimits", { Name: name, Soft: softN, Hard: hardN });
}

function tmpfs(w: Walk, v: string): Outcome {
  const at = v.indexOf(":");
  w.put("Tmpfs", at < 0 ? v : v.slice(0, at), at < 0 ? "" : v.slice(at + 1));
}

function attach(w: Walk, v: string, flag: string): Outcome {
  const key = ({ stdin: "AttachStdin", stdout: "AttachStdout", stderr: "AttachStderr" } as const)[v];
  if (!key) return invalid(flag, v);
  w.config[key] = true;
}

function label(w: Walk, v: string): Outcome {
  const [name, value] = keyValue(v);
  w.labels = { ...(w.labels ?? {}), [name]: value };
}

function logOption(w: Walk, v: string, flag: string): Outcome {
  const [name, value] = keyValue(v);
  if (!name) return invalid(flag, v);
  w.logOptions[name] = value;
}

const FLAG_TABLE: [string[], Flag][] = [
  [["--name", "-n"], text((w, v) => (w.params.name = v))],
  [["--platform"], text((w, v) => (w.params.platform = v))],
  [["-d", "--detach"], sw(() => {})],
  [["-t", "--tty"], sw((w) => (w.config.Tty = true))],
  [["-i", "--interactive"], sw((w) => (w.config.OpenStdin = true))],
  [["--rm"], hostTrue("AutoRemove")],
  [["--privileged"], hostTrue("Privileged")],
  [["--read-only"], hostTrue("ReadonlyRootfs")],
  [["--init"], hostTrue("Init")],
  [["-P", "--publish-all"], hostTrue("PublishAllPorts")],
  [["--oom-kill-disable"], hostTrue("OomKillDisable")],
  [["--network-disabled"], sw((w) => (w.config.NetworkDisabled = true))],
  [["--no-healthcheck"], sw((w) => w.health.test.push("NONE"))],
  [["-e", "--env"], text((w, v) => w.env.push(v))],
  [["-p", "--publish"], text((w, v) => w.ports.push(v))],
  [["-v", "--volume"], text((w, v) => w.binds.push(v))],
  [["--mount"], { takes: true, apply: mount }],
  [["-w", "--workdir"], top("WorkingDir")],
  [["-u", "--user"], top("User")],
  [["-h", "--hostname"], top("Hostname")],
  [["--domainname"], top("Domainname")],
  [["--stop-signal"], top("StopSignal")],
  [["--mac-address"], top("MacAddress")],
  [["--stop-timeout"], int((w, n) => (w.config.StopTimeout = n))],
  [["--entrypoint"], text((w, v) => (w.config.Entrypoint = [v]))],
  [["--expose"], text((w, v) => w.exposed.push(v))],
  [["--network", "--net"], hostText("NetworkMode")],
  [["--ipc"], hostText("IpcMode")],
  [["--pid"], hostText("PidMode")],
  [["--uts"], hostText("UTSMode")],
  [["--userns"], hostText("UsernsMode")],
  [["--cgroupns"], hostText("CgroupnsMode")],
  [["--cgroup-parent"], hostText("CgroupParent")],
  [["--runtime"], hostText("Runtime")],
  [["--cpuset-cpus"], hostText("CpusetCpus")],
  [["--cpuset-mems"], hostText("CpusetMems")],
  [["--volume-driver"], hostText("VolumeDriver")],
  [["--log-driver"], text((w, v) => (w.host.LogConfig = { ...((w.host.LogConfig as object) ?? {}), Type: v }))],
  [["--restart"], { takes: true, apply: restart }],
  [["--cpu-period"], int((w, n) => (w.host.CpuPeriod = n))],
  [["--cpu-quota"], int((w, n) => (w.host.CpuQuota = n))],
  [["--blkio-weight"], int((w, n) => (w.host.BlkioWeight = n))],
  [["--memory-swappiness"], int((w, n) => (w.host.MemorySwappiness = n))],
  [["--oom-score-adj"], int((w, n) => (w.host.OomScoreAdj = n))],
  [["--pids-limit"], int((w, n) => (w.host.PidsLimit = n))],
  [["--cpu-shares", "-c"], int((w, n) => (w.host.CpuShares = n))],
  [["-m", "--memory"], size((w, n) => (w.host.Memory = n))],
  [["--memory-swap"], reading(swapSize, (w, n) => (w.host.MemorySwap = n))],
  [["--memory-reservation"], size((w, n) => (w.host.MemoryReservation = n))],
  [["--shm-size"], size((w, n) => (w.host.ShmSize = n))],
  [["--cpus"], reading(cpusToNano, (w, n) => (w.host.NanoCpus = n))],
  [["--blkio-weight-device"], pathRate("BlkioWeightDevice", "Weight", integer)],
  [["--device-read-bps"], pathRate("BlkioDeviceReadBps", "Rate", parseSize)],
  [["--device-write-bps"], pathRate("BlkioDeviceWriteBps", "Rate", parseSize)],
  [["--device-read-iops"], pathRate("BlkioDeviceReadIOps", "Rate", integer)],
  [["--device-write-iops"], pathRate("BlkioDeviceWriteIOps", "Rate", integer)],
  [["--gpus"], { takes: true, apply: gpus }],
  [["--health-cmd"], text((w, v) => w.health.test.push("CMD-SHELL", v))],
  [["--health-interval"], duration((w, n) => (w.health.interval = n))],
  [["--health-timeout"], duration((w, n) => (w.health.timeout = n))],
  [["--health-start-period"], duration((w, n) => (w.health.startPeriod = n))],
  [["--health-retries"], int((w, n) => (w.health.retries = n))],
  [["--dns"], hostList("Dns")],
  [["--dns-search"], hostList("DnsSearch")],
  [["--dns-option"], hostList("DnsOptions")],
  [["--add-host"], hostList("ExtraHosts")],
  [["--link"], hostList("Links")],
  [["--volumes-from"], hostList("VolumesFrom")],
  [["--security-opt"], hostList("SecurityOpt")],
  [["--cap-add"], hostList("CapAdd")],
  [["--cap-drop"], hostList("CapDrop")],
  [["--device-cgroup-rule"], hostList("DeviceCgroupRules")],
  [["--group-add"], hostList("GroupAdd")],
  [["--device"], { takes: true, apply: device }],
  [["--ulimit"], { takes: true, apply: ulimit }],
  [["--sysctl"], hostMap("Sysctls")],
  [["--storage-opt"], hostMap("StorageOpt")],
  [["--log-opt"], { takes: true, apply: logOption }],
  [["-l", "--label"], { takes: true, apply: label }],
  [["--tmpfs"], { takes: true, apply: tmpfs }],
  [["--attach"], { takes: true, apply: attach }],
];

const FLAGS = new Map<string, Flag>(FLAG_TABLE.flatMap(([names, flag]) => names.map((n) => [n, flag] as const)));
// Letters of one-letter switches that may be written together (-it, -dit).
const SWITCH_LETTERS = new Set(["d", "i", "t", "P"]);

/** The line without continuations, runs of blanks and the leading docker run. */
function normalise(text: string): string {
  return text
    .replace(/\\[ \t]*\r?\n[ \t]*/g, " ")
    .replace(/\s+/g, " ")
    .trim()
    .replace(/^docker\s+(?:container\s+)?run(?:\s+|$)/i, "")
    .trim();
}

function finish(w: Walk, cmd: string[]): ParsedDockerRun {
  const config = w.config;
  for (const port of w.exposed) {
    config.ExposedPorts = { ...(config.ExposedPorts ?? {}), [port.includes("/") ? port : `${port}/tcp`]: {} };
  }
  if (Object.keys(w.logOptions).length) {
    const log = (w.host.LogConfig as { Type?: string; Config?: Record<string, string> } | undefined) ?? {};
    w.host.LogConfig = { ...log, Config: { ...(log.Config ?? {}), ...w.logOptions } };
  }
  const h = w.health;
  if (h.test.length || h.interval || h.timeout || h.retries || h.startPeriod) {
    const health: HealthConfig = {};
    if (h.test.length) health.Test = h.test;
    if (h.interval !== undefined) health.Interval = h.interval;
    if (h.timeout !== undefined) health.Timeout = h.timeout;
    if (h.retries !== undefined) health.Retries = h.retries;
    if (h.startPeriod !== undefined) health.StartPeriod = h.startPeriod;
    config.Healthcheck = health;
  }
  if (w.labels) config.Labels = w.labels;
  return { params: w.params, config, env: w.env.join("\n"), ports: w.ports.join("\n"), binds: w.binds.join("\n"), cmd: joinWords(cmd) };
}

function walk(tokens: string[]): DockerRunParseResult {
  const w = new Walk();
  let i = 0;
  for (; i < tokens.length; i++) {
    const token = tokens[i];
    // Options end at the image: everything after it belongs to the command.
    if (!token.startsWith("-") || token === "-") break;
    const eq = token.indexOf("=");
    const name = eq > 0 ? token.slice(0, eq) : token;
    const inline = eq > 0 ? token.slice(eq + 1) : undefined;
    const flag = FLAGS.get(name);
    if (!flag) {
      const letters = /^-[A-Za-z]{2,}$/.test(token) ? [...token.slice(1)] : [];
      if (letters.length && letters.every((l) => SWITCH_LETTERS.has(l))) {
        for (const l of letters) FLAGS.get(`-${l}`)?.apply(w, "", `-${l}`);
        continue;
      }
      return { ok: false, error: { code: "unknownFlag", part: name } };
    }
    let outcome: Outcome;
    if (!flag.takes) {
      if (inline !== undefined && inline !== "true") {
        if (inline === "false") continue;
        return { ok: false, error: invalid(name, inline) };
      }
      outcome = flag.apply(w, "", name);
    } else if (inline !== undefined) {
      outcome = flag.apply(w, inline, name);
    } else {
      if (i + 1 >= tokens.length) return { ok: false, error: { code: "missingValue", part: name } };
      outcome = flag.apply(w, tokens[++i], name);
    }
    if (outcome) return { ok: false, error: outcome };
  }
  if (i >= tokens.length) return { ok: false, error: { code: "noImage" } };
  w.config.Image = tokens[i];
  return { ok: true, value: finish(w, tokens.slice(i + 1)) };
}

/** The dialog's state from a docker run line, or the part of the line that failed. */
export function parseDockerRunCommand(text: string): DockerRunParseResult {
  try {
    const line = normalise(text);
    if (!line) return { ok: false, error: { code: "empty" } };
    const first = /^\S+(?:\s+\S+)?/.exec(line)?.[0] ?? "";
    if (/^docker(\s|$)/i.test(line)) return { ok: false, error: { code: "notRun", part: first } };
    const split = splitWords(line);
    if (!split.ok) return { ok: false, error: { code: "unclosedQuote", part: split.unclosed } };
    return walk(split.words);
  } catch (error) {
    console.error("Failed to parse docker run command:", error);
    return { ok: false, error: { code: "unexpected", part: String(error) } };
  }
}
