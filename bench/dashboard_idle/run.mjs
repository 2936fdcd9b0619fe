// Idle CPU of the application with the dashboard open and N running
// containers on the private dockerd: the real window under Xvfb (started by
// ./run), the core process and its web process measured apart from
// /proc/PID/stat over the measuring window. Needs the peers' environment.
//   ROUTE=/settings   another page open instead of the dashboard
//   HIDDEN=1          the window hidden (through the tray's Show/Hide) before measuring
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { COUNT_CALLS } from "../../tests/e2e/engine-window.mjs";
import { appProcesses, childProcesses, makeProfile, Session, sleep } from "../../tests/e2e/webdriver.mjs";

const host = process.env.TARNOWICK_TEST_DOCKER_HOST;
const socket = process.env.TARNOWICK_TEST_DOCKER_SOCK;
const image = process.env.TARNOWICK_TEST_IMAGE ?? "tarnowick-test:latest";
if (!host || !socket) throw new Error("start the peers (scripts/peers/start) and source DIR/env first");
const containers = Number(process.env.CONTAINERS ?? 100);
const seconds = Number(process.env.SECONDS_MEASURED ?? 60);
const route = process.env.ROUTE ?? "/";
const hidden = process.env.HIDDEN === "1";
const label = `tarnowick.bench=idle-${process.pid}`;
const docker = (...args) => execFileSync("docker", ["-H", host, ...args], { encoding: "utf8" }).trim();

const TICKS = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").replace(/^.*\) /, "").split(" ");
  return (Number(fields[11]) + Number(fields[12])) / TICKS; // utime + stime
}

let session;
try {
  console.error(`starting ${containers} containers`);
  for (let i = 0; i < containers; i++) docker("run", "-d", "--label", label, image, "sleep", "86400");
  session = await Session.start({ profile: makeProfile({ "persist.json": '{"persist":{"language":"en"}}' }), engineSocket: socket });
  await session.settle();
  await session.execute(COUNT_CALLS);
  const polled = () => session.execute("return window.__e2eCalls.all_containers_stats || 0");
  for (let waited = 0; (await polled()) < 3; waited += 500) {
    if (waited > 60000) throw new Error("the dashboard does not poll (is the engine state loading in full?)");
    await sleep(500);
  }
  if (route !== "/") {
    await session.execute(`history.pushState(null, "", ${JSON.stringify(route)}); dispatchEvent(new PopStateEvent("popstate")); return true;`);
    await sleep(5000); // past the page's first reads
  }
  if (hidden) {
    const r = await session.invoke("plugin:automation|tray_click", { id: "main-tray", item: "show_hide" });
    if (!r.ok) throw new Error(`the tray's Show/Hide failed: ${JSON.stringify(r.value)}`);
    for (let waited = 0; !(await session.execute("return document.hidden")); waited += 200) {
      if (waited > 10000) throw new Error("the page did not become hidden");
      await sleep(200);
    }
    await sleep(5000); // past the last poll's answer
  }
  const path = await session.execute("return location.pathname");
  const calls = () => session.execute("return { ...window.__e2eCalls }");
  const [core] = appProcesses(session.profile);
  const web = childProcesses(core, "WebKitWebProces");
  const net = childProcesses(core, "WebKitNetworkPr");
  const start = { core: cpuSeconds(core), web: web.map(cpuSeconds), net: net.map(cpuSeconds), calls: await calls(), at: Date.now() };
  await sleep(seconds * 1000);
  const wall = (Date.now() - start.at) / 1000;
  const pct = (now, before) => ((now - before) / wall) * 100;
  const sum = (pids, before) => pids.reduce((a, p, i) => a + pct(cpuSeconds(p), before[i]), 0);
  const now = await calls();
  const sent = Object.fromEntries(Object.keys(now).map((k) => [k, now[k] - (start.calls[k] ?? 0)]).filter(([, n]) => n > 0));
  console.log(JSON.stringify({
    route: path,
    hidden: await session.execute("return document.hidden"),
    containers,
    seconds: Math.round(wall),
    polls: sent.all_containers_stats ?? 0,
    calls: sent,
    core_percent_of_core: Number(pct(cpuSeconds(core), start.core).toFixed(3)),
    web_process_percent_of_core: Number(sum(web, start.web).toFixed(3)),
    network_process_percent_of_core: Number(sum(net, start.net).toFixed(3)),
  }));
} finally {
  await session?.close();
  const ids = docker("ps", "-aq", "--filter", `label=${label}`);
  if (ids) docker("rm", "-f", ...ids.split("\n"));
}
