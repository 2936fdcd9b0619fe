// The creation dialog's state written as a docker run line, one option per line. Every
// value the line can carry is written, each word quoted so that a shell hands it to the
// docker CLI unchanged and parseDockerRunCommand reads the same record back: the line can
// be pasted into a terminal, or applied to the form again, without losing or running anything.
import type { ContainerCreateConfig, CreateContainerParams, HostConfigRecord, PortBinding } from "./create-types";
import { writeGpus, writeMount, type GpuRequest, type MountRecord } from "./docker-run-csv-flags";
import { formatDuration, nanoToCpus } from "./docker-run-units";
import { quoteWord } from "../../../lib/shell-words";

const SEPARATOR = " \\\n  ";

const filled = (v: unknown): boolean =>
  v !== undefined && v !== null && v !== "" && v !== false && v !== 0 && !(Array.isArray(v) && v.length === 0);

/** A binding's host address with its colon; an IPv6 address in brackets, so its own colons read back. */
const hostAddress = (ip: string | undefined) => (!ip ? "" : ip.includes(":") ? `[${ip}]:` : `${ip}:`);

const entries = <T>(record: Record<string, T> | null | undefined): [string, T][] => Object.entries(record ?? {});

/**
 * The line's words, one list per piece ("--name", "web"): what a shell must hand the docker
 * CLI. The first piece is "docker run"; the last the image with the command.
 */
export function dockerRunPieces(params: CreateContainerParams, config: ContainerCreateConfig): string[][] {
  const pieces: string[][] = [["docker", "run"]];
  const add = (flag: string, value: unknown, render: (v: never) => string = (v) => String(v)) => {
    if (filled(value)) pieces.push([flag, render(value as never)]);
  };
  const each = (flag: string, list: unknown, render: (v: never) => string = (v) => String(v)) => {
    for (const item of (list as unknown[] | null | undefined) ?? []) pieces.push([flag, render(item as never)]);
  };
  const on = (flag: string, value: unknown) => {
    if (value === true) pieces.push([flag]);
  };
  const host: HostConfigRecord = config.HostConfig ?? {};
  const h = host as Record<string, unknown>;

  add("--name", params.name);
  add("--platform", params.platform);
  pieces.push(["-d"]);

  add("--hostname", config.Hostname);
  add("--domainname", config.Domainname);
  add("--user", config.User);
  add("--workdir", config.WorkingDir);
  on("-t", config.Tty);
  on("-i", config.OpenStdin);

  each("-e", config.Env);
  for (const [key, value] of entries(config.Labels)) pieces.push(["--label", `${key}=${value}`]);
  // The CLI takes one word for the entry point; the rest of a longer one goes before the
  // command, which starts the same program with the same arguments.
  const entrypoint = config.Entrypoint ?? [];
  if (entrypoint.length) pieces.push(["--entrypoint", entrypoint[0]]);

  add("--stop-signal", config.StopSignal);
  if (config.StopTimeout !== undefined && config.StopTimeout !== null) pieces.push(["--stop-timeout", String(config.StopTimeout)]);
  add("--mac-address", config.MacAddress);
  if (config.NetworkDisabled === true) pieces.push(["--network", "none"]);

  const health = config.Healthcheck;
  const test = health?.Test ?? [];
  if (test[0] === "NONE") pieces.push(["--no-healthcheck"]);
  else if (test[0] === "CMD-SHELL" && test.length > 1) pieces.push(["--health-cmd", test[1]]);
  // A check written as a program and its arguments runs the same through the container's shell.
  else if (test[0] === "CMD" && test.length > 1) pieces.push(["--health-cmd", test.slice(1).map(quoteWord).join(" ")]);
  if (test[0] !== "NONE") {
    add("--health-interval", health?.Interval, formatDuration);
    add("--health-timeout", health?.Timeout, formatDuration);
    add("--health-start-period", health?.StartPeriod, formatDuration);
    add("--health-retries", health?.Retries);
  }

  const bindings = host.PortBindings ?? {};
  for (const [key, list] of entries(bindings)) {
    const port = key.replace("/tcp", "");
    for (const b of (list ?? []) as PortBinding[]) pieces.push(["-p", `${hostAddress(b.HostIp)}${b.HostPort ?? ""}:${port}`]);
  }
  each("-v", host.Binds);
  for (const path of Object.keys(config.Volumes ?? {})) pieces.push(["-v", path]);
  each("--mount", h.Mounts, (m: MountRecord) => writeMount(m));
  if (config.NetworkDisabled !== true) add("--network", host.NetworkMode);
  const policy = host.RestartPolicy;
  if (policy?.Name && policy.Name !== "no") {
    const retries = policy.Name === "on-failure" && policy.MaximumRetryCount ? `:${policy.MaximumRetryCount}` : "";
    pieces.push(["--restart", `${policy.Name}${retries}`]);
  }
  add("--memory", host.Memory);
  add("--memory-swap", host.MemorySwap);
  add("--memory-reservation", host.MemoryReservation);
  // 0 is a setting of its own (no swapping); -1 is the engine's default.
  if (typeof h.MemorySwappiness === "number" && h.MemorySwappiness !== -1) pieces.push(["--memory-swappiness", String(h.MemorySwappiness)]);
  add("--cpu-shares", host.CpuShares);
  add("--cpus", host.NanoCpus, (n: number) => nanoToCpus(n));
  add("--cpu-period", host.CpuPeriod);
  add("--cpu-quota", host.CpuQuota);
  add("--cpuset-cpus", host.CpusetCpus);
  add("--cpuset-mems", host.CpusetMems);
  add("--pids-limit", host.PidsLimit);
  add("--blkio-weight", h.BlkioWeight);
  each("--blkio-weight-device", h.BlkioWeightDevice, (d: { Path: string; Weight: number }) => `${d.Path}:${d.Weight}`);
  for (const [flag, key] of [
    ["--device-read-bps", "BlkioDeviceReadBps"],
    ["--device-write-bps", "BlkioDeviceWriteBps"],
    ["--device-read-iops", "BlkioDeviceReadIOps"],
    ["--device-write-iops", "BlkioDeviceWriteIOps"],
  ]) {
    each(flag, h[key], (d: { Path: string; Rate: number }) => `${d.Path}:${d.Rate}`);
  }
  add("--oom-score-adj", h.OomScoreAdj);
  on("--oom-kill-disable", h.OomKillDisable);
  on("--privileged", host.Privileged);
  on("--read-only", host.ReadonlyRootfs);
  on("--rm", host.AutoRemove);
  on("--init", host.Init);
  on("-P", host.PublishAllPorts);
  each("--dns", host.Dns);
  each("--dns-search", host.DnsSearch);
  each("--dns-option", host.DnsOptions);
  each("--add-host", host.ExtraHosts);
  each("--link", h.Links);
  each("--volumes-from", h.VolumesFrom);
  each("--cap-add", host.CapAdd);
  each("--cap-drop", host.CapDrop);
  each("--security-opt", host.SecurityOpt);
  each("--device-cgroup-rule", h.DeviceCgroupRules);
  each("--group-add", h.GroupAdd);
  each("--device", h.Devices, (d: { PathOnHost: string; PathInContainer?: string; CgroupPermissions?: string }) =>
    [d.PathOnHost, d.PathInContainer || d.PathOnHost, d.CgroupPermissions || "rwm"].join(":"),
  );
  each("--ulimit", h.Ulimits, (u: { Name: string; Soft?: number; Hard?: number }) =>
    `${u.Name}=${u.Soft ?? ""}${u.Hard !== undefined && u.Hard !== u.Soft ? `:${u.Hard}` : ""}`,
  );
  for (const [key, value] of entries(h.Sysctls as Record<string, string>)) pieces.push(["--sysctl", `${key}=${value}`]);
  for (const [key, value] of entries(h.StorageOpt as Record<string, string>)) pieces.push(["--storage-opt", `${key}=${value}`]);
  const log = h.LogConfig as { Type?: string; Config?: Record<string, string> } | undefined;
  add("--log-driver", log?.Type);
  for (const [key, value] of entries(log?.Config)) pieces.push(["--log-opt", `${key}=${value}`]);
  for (const [path, options] of entries(host.Tmpfs)) pieces.push(["--tmpfs", options ? `${path}:${options}` : path]);
  add("--shm-size", host.ShmSize);
  add("--volume-driver", h.VolumeDriver);
  add("--ipc", h.IpcMode);
  add("--pid", h.PidMode);
  add("--uts", h.UTSMode);
  add("--userns", h.UsernsMode);
  add("--cgroupns", h.CgroupnsMode);
  add("--cgroup-parent", h.CgroupParent);
  add("--runtime", h.Runtime);
  each("--gpus", h.DeviceRequests, (r: GpuRequest) => writeGpus(r));

  // A port without bindings is only exposed.
  for (const key of Object.keys(config.ExposedPorts ?? {})) if (!bindings[key]?.length) pieces.push(["--expose", key]);

  const image = config.Image ? [config.Image] : [];
  const last = [...image, ...entrypoint.slice(1), ...(config.Cmd ?? [])];
  if (last.length) pieces.push(last);
  return pieces;
}

/** The command line of the parameters and the record; values that are not set are left out. */
export function buildDockerRunCommand(params: CreateContainerParams, config: ContainerCreateConfig): string {
  return dockerRunPieces(params, config)
    .map((words, n) => (n === 0 ? "docker run" : words.map(quoteWord).join(" ")))
    .join(SEPARATOR);
}
