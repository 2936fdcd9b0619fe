// The creation dialog's state written as a docker run line, one option per line.
import type { ContainerCreateConfig, CreateContainerParams } from "./create-types";
import { nanoToCpus } from "./docker-run-units";
import { joinWords, quoted, quoteWord } from "./docker-run-words";

const SEPARATOR = " \\\n  ";

const filled = (v: unknown): boolean =>
  v !== undefined && v !== null && v !== "" && v !== false && v !== 0 && !(Array.isArray(v) && v.length === 0);

/** A binding's host address with its colon; an IPv6 address in brackets, so its own colons read back. */
const hostAddress = (ip: string | undefined) => (!ip ? "" : ip.includes(":") ? `[${ip}]:` : `${ip}:`);

/** The command line of the parameters and the record; values that are not set are left out. */
export function buildDockerRunCommand(params: CreateContainerParams, config: ContainerCreateConfig): string {
  const pieces: string[] = ["docker run"];
  const add = (flag: string, value: unknown, render: (v: never) => string = (v) => quoteWord(String(v))) => {
    if (filled(value)) pieces.push(`${flag} ${render(value as never)}`);
  };
  const each = (flag: string, list: string[] | undefined, render: (v: string) => string = quoteWord) => {
    for (const item of list ?? []) pieces.push(`${flag} ${render(item)}`);
  };
  const on = (flag: string, value: unknown) => {
    if (value === true) pieces.push(flag);
  };

  add("--name", params.name);
  add("--platform", params.platform);
  pieces.push("-d");

  add("--hostname", config.Hostname);
  add("--domainname", config.Domainname);
  add("--user", config.User);
  add("--workdir", config.WorkingDir);
  on("-t", config.Tty);
  on("-i", config.OpenStdin);

  each("-e", config.Env, quoted);
  for (const [key, value] of Object.entries(config.Labels ?? {})) pieces.push(`--label ${quoted(`${key}=${value}`)}`);
  add("--entrypoint", config.Entrypoint, (list: string[]) => quoted(list.join(" ")));

  add("--stop-signal", config.StopSignal);
  if (config.StopTimeout !== undefined && config.StopTimeout !== null) pieces.push(`--stop-timeout ${config.StopTimeout}`);
  add("--mac-address", config.MacAddress);
  if (config.NetworkDisabled === true) pieces.push("--network none");

  const host = config.HostConfig ?? {};
  const bindings = host.PortBindings ?? {};
  for (const [key, list] of Object.entries(bindings)) {
    const port = key.replace("/tcp", "");
    for (const b of list ?? []) pieces.push(`-p ${hostAddress(b.HostIp)}${b.HostPort ?? ""}:${port}`);
  }
  each("-v", host.Binds, quoted);
  if (config.NetworkDisabled !== true) add("--network", host.NetworkMode);
  const policy = host.RestartPolicy;
  if (policy?.Name && policy.Name !== "no") {
    const retries = policy.Name === "on-failure" && policy.MaximumRetryCount ? `:${policy.MaximumRetryCount}` : "";
    pieces.push(`--restart ${policy.Name}${retries}`);
  }
  add("--memory", host.Memory);
  add("--memory-swap", host.MemorySwap);
  add("--cpu-shares", host.CpuShares);
  add("--cpus", host.NanoCpus, (n: number) => nanoToCpus(n));
  add("--cpuset-cpus", host.CpusetCpus);
  add("--pids-limit", host.PidsLimit);
  on("--privileged", host.Privileged);
  on("--read-only", host.ReadonlyRootfs);
  on("--rm", host.AutoRemove);
  on("--init", host.Init);
  on("-P", host.PublishAllPorts);
  each("--dns", host.Dns);
  each("--dns-search", host.DnsSearch);
  each("--add-host", host.ExtraHosts);
  each("--cap-add", host.CapAdd);
  each("--cap-drop", host.CapDrop);
  for (const [path, options] of Object.entries(host.Tmpfs ?? {})) pieces.push(`--tmpfs ${quoteWord(options ? `${path}:${options}` : path)}`);
  add("--shm-size", host.ShmSize);

  for (const key of Object.keys(config.ExposedPorts ?? {})) if (!(key in bindings)) pieces.push(`--expose ${key}`);

  const image = config.Image ?? "";
  const cmd = joinWords(config.Cmd ?? []);
  const last = [image, cmd].filter(Boolean).join(" ");
  if (last) pieces.push(last);
  return pieces.join(SEPARATOR);
}
