// Times parseDockerRunCommand on lines repeating one option many times, and the whole road
// the dialog takes after it (the form, its request and the line the pane shows again); the
// anchor is the docker CLI given the same words, which reads every option before it looks
// for an engine (here: none, so it stops there), less its start with one option.
import { spawnSync } from "node:child_process";
import { performance } from "node:perf_hooks";
import { buildCreateRequest, formFromParsed } from "../../web/src/pages/container/create/create-form";
import { buildDockerRunCommand } from "../../web/src/pages/container/create/docker-run-build";
import { parseDockerRunCommand } from "../../web/src/pages/container/create/docker-run-parse";
import { splitShellWords } from "../../web/src/pages/container/create/docker-run-words";

const repeats = Number(process.argv[2] ?? 20000);
const OPTIONS: [string, (i: number) => string][] = [
  ["--label", (i) => `--label com.example.k${i}=v${i}`],
  ["--dns", (i) => `--dns 10.${i >> 8 & 255}.${i & 255}.1`],
  ["-e", (i) => `-e 'VAR_${i}=a value with blanks'`],
  ["-p", (i) => `-p ${10000 + i}:${10000 + i}/udp`],
  ["-v", (i) => `-v /srv/h${i}:/c${i}:ro`],
  ["--mount", (i) => `--mount type=volume,src=v${i},dst=/d${i},volume-nocopy`],
  ["--add-host", (i) => `--add-host h${i}=10.0.0.1`],
  ["--sysctl", (i) => `--sysctl net.k${i}=1`],
  ["--expose", (i) => `--expose ${10000 + i}`],
  ["--ulimit", (i) => `--ulimit n${i}=1:2`],
  ["--tmpfs", (i) => `--tmpfs /t${i}:size=1m`],
];

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
function time(fn: () => unknown, runs = 7): number {
  fn();
  const t: number[] = [];
  for (let r = 0; r < runs; r++) {
    const start = performance.now();
    fn();
    t.push(performance.now() - start);
  }
  return median(t);
}

function cli(words: string[]): number {
  const t: number[] = [];
  for (let r = 0; r < 5; r++) {
    const start = performance.now();
    spawnSync("docker", ["-H", "unix:///nonexistent/docker.sock", "create", ...words, "alpine"], { encoding: "utf8" });
    t.push(performance.now() - start);
  }
  return median(t);
}

const cliStart = cli(["--label", "a=b"]);
console.log(`docker CLI start with one option: ${cliStart.toFixed(1)} ms`);
console.log(`| option ×${repeats} | line | parse | parse → form → request → line | docker CLI, less its start | parse ÷ CLI |`);
console.log("|---|---|---|---|---|---|");
for (const [name, make] of OPTIONS) {
  const line = `docker run -d \\\n  ${Array.from({ length: repeats }, (_, i) => make(i)).join(" \\\n  ")} \\\n  alpine`;
  const parsed = parseDockerRunCommand(line);
  if (!parsed.ok) throw new Error(`${name}: ${JSON.stringify(parsed.error)}`);
  const parse = time(() => parseDockerRunCommand(line));
  const road = time(() => {
    const r = parseDockerRunCommand(line);
    if (!r.ok) return;
    const req = buildCreateRequest(formFromParsed(r.value));
    buildDockerRunCommand(req.params, req.config);
  }, 5);
  const words = (splitShellWords(line) as { words: string[] }).words.slice(2, -1);
  const anchor = Math.max(cli(words) - cliStart, 0.1);
  console.log(`| ${name} | ${(line.length / 1024).toFixed(0)} KiB | ${parse.toFixed(1)} ms | ${road.toFixed(1)} ms | ${anchor.toFixed(1)} ms | ${(parse / anchor).toFixed(2)}x |`);
}
