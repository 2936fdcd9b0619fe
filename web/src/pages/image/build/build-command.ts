// The build form as a "docker build" command line, and a pasted or edited line read back
// into the form. Lines are written so that a shell hands every value to the docker CLI
// unchanged, and read the way the user's shell would read them.
import { quoteWord, splitShellWords } from "../../../lib/shell-words";
import { EMPTY_FORM, NUMBER_FIELDS, type BuildForm, type KeyValueRow } from "./build-form";

const SEPARATOR = " \\\n  ";

// Inside double quotes a shell still expands "$", "`" and "!" and reads "\" and '"'.
const DOUBLE_QUOTE_SAFE = /^[^"$`\\!]*$/;

/** A path or key=value in double quotes, as users write them; in single quotes when double ones would let the shell change it. */
const quoted = (value: string) => (DOUBLE_QUOTE_SAFE.test(value) ? `"${value}"` : quoteWord(value));

export function formatBuildCommand(form: BuildForm): string {
  const parts = ["docker build"];
  const add = (option: string, value: string) => {
    if (value !== "") parts.push(`${option} ${quoteWord(value)}`);
  };
  const flag = (on: boolean, option: string) => {
    if (on) parts.push(option);
  };
  add("-t", form.imageTag);
  if (form.dockerfilePath) parts.push(`-f ${quoted(form.dockerfilePath)}`);
  flag(form.noCache, "--no-cache");
  flag(form.pull, "--pull");
  add("--target", form.target);
  flag(form.rm, "--rm");
  flag(form.forceRm, "--force-rm");
  add("--platform", form.platform);
  add("--network", form.networkMode);
  flag(form.squash, "--squash");
  add("--memory", form.memory);
  add("--memory-swap", form.memorySwap);
  add("--cpu-shares", form.cpuShares);
  add("--cpuset-cpus", form.cpusetCpus);
  add("--cpu-period", form.cpuPeriod);
  add("--cpu-quota", form.cpuQuota);
  add("--shm-size", form.shmSize);
  for (const row of form.labels) if (row.key) parts.push(`--label ${quoted(`${row.key}=${row.value}`)}`);
  for (const row of form.buildArgs) if (row.key) parts.push(`--build-arg ${quoted(`${row.key}=${row.value}`)}`);
  for (const row of form.extraHosts) if (row.key && row.value) add("--add-host", `${row.key}:${row.value}`);
  for (const source of form.cacheFrom) add("--cache-from", source);
  parts.push(form.contextPath ? quoteWord(form.contextPath) : ".");
  return parts.join(SEPARATOR);
}

type TextField = "imageTag" | "dockerfilePath" | "target" | "platform" | "networkMode" | "memory" | "memorySwap" | "cpuShares" | "cpusetCpus" | "cpuPeriod" | "cpuQuota" | "shmSize";
type FlagField = "noCache" | "pull" | "rm" | "forceRm" | "squash";
type ListField = "labels" | "buildArgs" | "extraHosts" | "cacheFrom";

type Option = { names: string[] } & ({ text: TextField } | { flag: FlagField } | { list: ListField; split?: "=" | ":" });

const OPTIONS: Option[] = [
  { names: ["-t", "--tag"], text: "imageTag" },
  { names: ["-f", "--file"], text: "dockerfilePath" },
  { names: ["--no-cache"], flag: "noCache" },
  { names: ["--pull"], flag: "pull" },
  { names: ["--target"], text: "target" },
  { names: ["--rm"], flag: "rm" },
  { names: ["--force-rm"], flag: "forceRm" },
  { names: ["--platform"], text: "platform" },
  { names: ["--network"], text: "networkMode" },
  { names: ["--squash"], flag: "squash" },
  { names: ["--memory", "-m"], text: "memory" },
  { names: ["--memory-swap"], text: "memorySwap" },
  { names: ["--cpu-shares", "-c"], text: "cpuShares" },
  { names: ["--cpuset-cpus"], text: "cpusetCpus" },
  { names: ["--cpu-period"], text: "cpuPeriod" },
  { names: ["--cpu-quota"], text: "cpuQuota" },
  { names: ["--shm-size"], text: "shmSize" },
  { names: ["--label", "-l"], list: "labels", split: "=" },
  { names: ["--build-arg"], list: "buildArgs", split: "=" },
  { names: ["--add-host"], list: "extraHosts", split: ":" },
  { names: ["--cache-from"], list: "cacheFrom" },
];

const BY_NAME = new Map(OPTIONS.flatMap((o) => o.names.map((n) => [n, o] as const)));

function splitAt(value: string, separator: string): KeyValueRow {
  const at = value.indexOf(separator);
  return at < 0 ? { key: value, value: "" } : { key: value.slice(0, at), value: value.slice(at + 1) };
}

/**
 * The form a "docker build" line describes, or null when the text is not one, or names a
 * number the docker CLI would refuse. Options are
 * matched by their whole name (or "name=value"): matching by leading text would read
 * "--memory-swap" as "--memory". Unknown options are skipped with their value.
 */
export function parseBuildCommand(text: string): BuildForm | null {
  const split = splitShellWords(text.trim());
  if (!split.ok) return null;
  const words = split.words;
  if (words[0] !== "docker" || words[1] !== "build") return null;
  const form: BuildForm = { ...EMPTY_FORM, labels: [], buildArgs: [], extraHosts: [], cacheFrom: [] };
  for (let i = 2; i < words.length; i++) {
    const word = words[i];
    if (!word.startsWith("-") || word === "-") {
      form.contextPath = word;
      continue;
    }
    const eq = word.indexOf("=");
    const name = eq > 0 && word.startsWith("--") ? word.slice(0, eq) : word;
    const inline = name === word ? undefined : word.slice(eq + 1);
    const option = BY_NAME.get(name);
    if (option && "flag" in option) {
      form[option.flag] = true;
      continue;
    }
    let value = inline;
    if (value === undefined) {
      if (!option) {
        // An unknown option takes the next word with it when that is not an option itself.
        if (i + 1 < words.length && !words[i + 1].startsWith("-")) i++;
        continue;
      }
      if (i + 1 >= words.length) break;
      value = words[++i];
    }
    if (!option) continue;
    if ("text" in option) form[option.text] = value;
    else if (option.list === "cacheFrom") form.cacheFrom.push(value);
    else {
      const row = splitAt(value, option.split ?? "=");
      if (row.key) form[option.list].push(row);
    }
  }
  // Sizes arrive in the CLI's units and are kept as bytes; a number the CLI would refuse fails the line.
  for (const { field, read } of NUMBER_FIELDS) {
    if (form[field] === "") continue;
    const value = read(form[field]);
    if (value === null) return null;
    form[field] = String(value);
  }
  return form;
}
