// Idle CPU of the application with the own engine up (set up through the window on the
// WSL stand-in, tests/peers/wsl), its monitor on and the /wsl page open: the core process
// and its web process measured apart from /proc/PID/stat over the measuring window. The
// engine's own processes (dockerd, containerd, the relay) are not counted; the monitor's
// short `wsl` runs are the core's children and are counted as their own.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { click, element, X } from "../../tests/e2e/engine-window.mjs";
import { appProcesses, childProcesses, makeProfile, repoRoot, Session, sleep } from "../../tests/e2e/webdriver.mjs";

const seconds = Number(process.env.SECONDS_MEASURED ?? 60);
const home = mkdtempSync(path.join(os.tmpdir(), "tarnowick-bench-wsl-"));
const env = {
  PATH: `${path.join(repoRoot, "tests/peers/wsl")}:${process.env.PATH}`,
  TARNOWICK_TEST_WSL_HOME: home,
  TARNOWICK_RESOURCE_DIR: path.resolve(repoRoot, process.env.TARNOWICK_BUILD_DIR ?? "build"),
};

const TICKS = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").replace(/^.*\) /, "").split(" ");
  return (Number(fields[11]) + Number(fields[12])) / TICKS; // utime + stime
}
let session;
try {
  const profile = makeProfile({ "persist.json": '{"persist":{"language":"en"}}' });
  Object.assign(profile.env, env);
  session = await Session.start({ profile });
  await session.settle();
  // The first start's choice, then the set-up to its end.
  const setup = "//*[@role='dialog'][.//h2[normalize-space()='WSL2 Docker Engine Setup']]";
  await click(session, "//*[@role='dialog']//button[.//*[normalize-space()='Tarnowick Engine']]", { timeoutMs: 30000 });
  await click(session, `${setup}${X.button("Docker Engine")}`, { timeoutMs: 30000 });
  await click(session, `${setup}${X.button("Start Installation")}`, { timeoutMs: 30000 });
  await click(session, `${setup}${X.button("Start Using")}`, { timeoutMs: 240000 });
  await session.execute(`history.pushState(null, "", "/wsl"); dispatchEvent(new PopStateEvent("popstate")); return true;`);
  await element(session, "//section[@aria-label='Resource Monitor']//td[normalize-space()='dockerd']", { timeoutMs: 30000 });
  await sleep(5000); // past the page's first reads and the connection's start-up work

  const [core] = appProcesses(session.profile);
  const web = childProcesses(core, "WebKitWebProces");
  const start = { core: cpuSeconds(core), web: web.map(cpuSeconds), at: Date.now() };
  await sleep(seconds * 1000);
  const wall = (Date.now() - start.at) / 1000;
  const pct = (now, before) => ((now - before) / wall) * 100;
  console.log(JSON.stringify({
    route: await session.execute("return location.pathname"),
    seconds: Math.round(wall),
    core_percent_of_core: Number(pct(cpuSeconds(core), start.core).toFixed(3)),
    web_process_percent_of_core: Number(web.reduce((a, p, i) => a + pct(cpuSeconds(p), start.web[i]), 0).toFixed(3)),
  }));
} finally {
  execFileSync("wsl", ["--shutdown"], { env: { ...process.env, ...env } });
  await session?.close();
  rmSync(home, { recursive: true, force: true });
}
