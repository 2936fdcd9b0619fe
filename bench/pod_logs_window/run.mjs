// The pod logs page of the real window following a pod of the stand-in API server's kubelet (a
// container of the private dockerd), against `kubectl logs -f --timestamps` on the same pod in
// the same run, one start signal for both:
// - 10,000 lines, then 1,000,000 (and as many again): the time from the signal until the page has taken the end
//   line (every entry counted as the page's channel hands it over) against kubectl's end line;
//   the processor time of the web process and of the core against kubectl's; the web process's
//   resident set after 10,000 lines against after 1,000,000 (the viewer keeps the newest
//   10,000); the core's peak growth; the page's frame intervals while it follows;
// - (DROP=1: the entries are counted, not handed to the page: the delivery's own cost)
// - a page slower than the server (each batch costs it SLOW_MS more): the core's peak growth,
//   whether every line still arrived, and how soon the page answers a script meanwhile.
// - (GC=1: the window's engine logs its collections, JSC_logGC=1; each reading adds the script heap's
//   largest size and what the last full collection found live, and the web process's anonymous set,
//   so the script heap's share of the growth shows apart from the rest of the process; GC_LOG=FILE
//   also keeps the window's whole log there; SMAPS=PREFIX copies the web process's /proc smaps
//   at 10,000 lines and at 1,000,000 to PREFIX.10k and PREFIX.1m)
// - each round lists its frames over 70 ms with how long before its end line each came
// - each round counts the outbox's responses the page took (its pulls) and the web process's peak
import { spawn, execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { appProcesses, sleep } from "../../tests/e2e/webdriver.mjs";
import { coreMemory, cpuSeconds, engineCollections, frameSummary, openOnImportedContext, resetPeak, webProcess, webSet, median } from "../window_measures.mjs";

const LINES = Number(process.env.LINES ?? 1000000);
const SLOW_LINES = Number(process.env.SLOW_LINES ?? 300000);
const SLOW_MS = Number(process.env.SLOW_MS ?? 5);
// DROP=1: the log entries are counted and not handed to the page, so what the delivery itself
// costs the web process shows apart from what the viewer keeps.
const DROP = process.env.DROP === "1";
const GC = process.env.GC === "1" || !!process.env.GC_LOG;
if (GC) process.env.JSC_logGC ??= "1";
const NS = "bench-pod-logs-window";
const POD = "printer";
const kubeconfig = process.env.TARNOWICK_TEST_KUBECONFIG;
const context = process.env.TARNOWICK_TEST_KUBE_CONTEXT ?? "twk-stand";
const image = process.env.TARNOWICK_TEST_IMAGE ?? "tarnowick-test:latest";

const kubectl = (...args) =>
  execFileSync("/usr/bin/kubectl", ["--kubeconfig", kubeconfig, "--context", context, ...args], { encoding: "utf8", stdio: ["pipe", "pipe", "inherit"] });
const apply = (object) => execFileSync("/usr/bin/kubectl", ["--kubeconfig", kubeconfig, "--context", context, "apply", "-f", "-"], { input: JSON.stringify(object), stdio: ["pipe", "ignore", "inherit"] });

// Round i waits for /tmp/go<i>, prints as many lines as it holds, then "END<i>".
function putPrinter() {
  apply({ apiVersion: "v1", kind: "Namespace", metadata: { name: NS } });
  try {
    kubectl("delete", "pod", "-n", NS, POD, "--wait=true", "--timeout=120s");
  } catch {
    // not there yet
  }
  const script = 'echo READY; i=0; while :; do while [ ! -e /tmp/go$i ]; do sleep 0.05; done; seq 1 $(cat /tmp/go$i); echo END$i; i=$((i+1)); done';
  apply({
    apiVersion: "v1",
    kind: "Pod",
    metadata: { name: POD, namespace: NS },
    spec: { terminationGracePeriodSeconds: 1, containers: [{ name: "app", image, command: ["sh", "-c", script] }] },
  });
  kubectl("wait", "-n", NS, "--for=condition=Ready", `pod/${POD}`, "--timeout=180s");
}

const signal = (round, lines) => kubectl("exec", "-n", NS, POD, "--", "sh", "-c", `echo ${lines} > /tmp/go${round}`);

// `kubectl logs -f --timestamps --tail=1` read until the end line of `round`; resolves once it prints its first line.
async function kubectlFollower(round) {
  const child = spawn("/usr/bin/kubectl", ["--kubeconfig", kubeconfig, "--context", context, "logs", "-f", "--timestamps", "--tail=1", "-n", NS, POD], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const end = ` END${round}\n`;
  let tail = "";
  let attached;
  const ready = new Promise((resolve) => (attached = resolve));
  const done = new Promise((resolve, reject) => {
    child.stdout.on("data", (chunk) => {
      attached();
      tail = (tail + chunk.toString("latin1")).slice(-64);
      if (tail.includes(end)) {
        const at = Date.now();
        // Its processor time to the end line, read before it is ended.
        resolve({ at, cpuS: cpuSeconds(child.pid) });
        child.kill();
      }
    });
    child.on("exit", () => reject(new Error("kubectl ended before the end line")));
  });
  done.catch(() => {});
  await ready;
  return { done, child };
}

// In the page: every channel message with log entries is counted (and, when slowMs is set,
// costs that long first); the arrival of each end line is recorded; frame intervals are
// recorded while `frames` is set.
const HOOK = `
  const internals = window.__TARNOWICK_INTERNALS__;
  const log = (window.__benchLogs = { entries: 0, batches: 0, pulls: 0, ends: {}, slowMs: 0, gaps: null, drop: ${DROP} });
  // The outbox's responses: each is one pull of the page.
  const fetch0 = window.fetch;
  window.fetch = (url, init) => {
    if (String(url).includes("outbox")) log.pulls += 1;
    return fetch0(url, init);
  };
  const call = internals.__call;
  internals.__call = (id, payload) => {
    const entries = payload && payload.message && payload.message.entries;
    if (!Array.isArray(entries)) return call(id, payload);
    if (log.slowMs) {
      const until = performance.now() + log.slowMs;
      while (performance.now() < until);
    }
    if (!log.drop) call(id, payload);
    log.entries += entries.length;
    log.batches += 1;
    for (const e of entries) if (e.message.startsWith("END")) log.ends[e.message] = Date.now();
  };
  // Frames are asked for only while they are counted: an idle page asks for none.
  let last;
  const frame = () => {
    if (!log.gaps) return void (last = undefined);
    const now = performance.now();
    if (last !== undefined) {
      log.gaps.push(now - last);
      // A long frame with its time, to place it against the round's end line.
      if (now - last > 70) log.long.push({ gapMs: Math.round(now - last), at: Date.now() });
    }
    last = now;
    requestAnimationFrame(frame);
  };
  log.countFrames = () => {
    log.gaps = [];
    log.long = [];
    requestAnimationFrame(frame);
  };
  return true;`;

const mib = (x) => Number(x.toFixed(1));

// With GC=1: the collections since the last reading and the web process's anonymous set.
let logRead = 0;
function heapReading(core) {
  if (!GC) return null;
  const log = session.log();
  const gcs = engineCollections(log.slice(logRead));
  logRead = log.length;
  const full = gcs.filter((g) => g.kind === "Full").at(-1) ?? null;
  return { collections: gcs.length, fulls: gcs.filter((g) => g.kind === "Full").length, largestHeapMiB: Math.max(0, ...gcs.map((g) => g.beforeMiB)), lastFull: full, ...webSet(core) };
}

// Resolves once the page has taken that end line (checked in the page, so the driver does not poll).
const endLine = (end) =>
  session.executeAsync(
    `const done = arguments[0];
     const check = () => (window.__benchLogs.ends[${JSON.stringify(end)}] ? done(true) : setTimeout(check, 200));
     check();`,
  );

let session;
try {
  putPrinter();
  let profile;
  ({ session, profile } = await openOnImportedContext({ context, kubeconfig }));
  const core = appProcesses(profile)[0];
  const web = webProcess(core);
  await session.execute(HOOK);
  await session.invoke("navigate_main_window", { route: `/k8s/log?${new URLSearchParams({ pod: POD, namespace: NS, containers: "app", container: "app" })}` });
  // The backlog's READY line on the page: the stream is open and following.
  await session.waitFor(`return window.__benchLogs.entries > 0`, { timeoutMs: 60000 });
  const counted = () => session.execute(`return window.__benchLogs.entries`);
  const pulls = () => session.execute(`return window.__benchLogs.pulls`);
  const report = { lines: LINES };

  // One round with both followers: times from the signal, processor times, the core's peak growth.
  async function round(number, lines) {
    const theirs = await kubectlFollower(number);
    const before = await counted();
    const pulls0 = await pulls();
    const cpu0 = { web: cpuSeconds(web), core: cpuSeconds(core) };
    resetPeak(core);
    resetPeak(web);
    const coreStart = coreMemory(core).rssMiB;
    await session.execute(`window.__benchLogs.countFrames(); return true`);
    const t0 = Date.now();
    signal(number, lines);
    const end = `END${number}`;
    await endLine(end);
    const kubectlEnd = await theirs.done;
    const cpu1 = { web: cpuSeconds(web), core: cpuSeconds(core) };
    const log = await session.execute(`const l = window.__benchLogs; const gaps = l.gaps; l.gaps = null; return { at: l.ends[${JSON.stringify(end)}], entries: l.entries, gaps, long: l.long }`);
    const responses = (await pulls()) - pulls0;
    return {
      oursS: (log.at - t0) / 1000,
      responses,
      kubectlS: (kubectlEnd.at - t0) / 1000,
      entries: log.entries - before,
      webCpuS: cpu1.web - cpu0.web,
      coreCpuS: cpu1.core - cpu0.core,
      kubectlCpuS: kubectlEnd.cpuS,
      corePeakGrowthMiB: coreMemory(core).peakMiB - coreStart,
      webPeakMiB: coreMemory(web).peakMiB,
      frames: frameSummary(log.gaps),
      // Frames over 70 ms: how long, and how long before the end line reached the page.
      longFrames: log.long.map((f) => ({ gapMs: f.gapMs, beforeEndMs: log.at - f.at })),
    };
  }

  const small = await round(0, 10000);
  await sleep(5000);
  const web10k = coreMemory(web).rssMiB;
  if (process.env.SMAPS) writeFileSync(process.env.SMAPS + ".10k", readFileSync(`/proc/${web}/smaps`));
  const core10k = coreMemory(core).rssMiB;
  const heap10k = heapReading(core);
  console.error("10,000 lines", JSON.stringify(small), "web", web10k, "core", core10k, JSON.stringify(heap10k));

  const big = await round(1, LINES);
  await sleep(5000);
  const web1m = coreMemory(web).rssMiB;
  if (process.env.SMAPS) writeFileSync(process.env.SMAPS + ".1m", readFileSync(`/proc/${web}/smaps`));
  const heap1m = heapReading(core);
  await sleep(25000);
  const web1mLater = coreMemory(web).rssMiB;
  console.error("1,000,000 lines", JSON.stringify(big), "web", web1m, "30 s later", web1mLater, JSON.stringify(heap1m));
  // As many again: what the web process gained is a bound, or a cost per line.
  const again = await round(2, LINES);
  await sleep(5000);
  const web2m = coreMemory(web).rssMiB;
  const heap2m = heapReading(core);
  console.error("as many again", JSON.stringify(again), "web", web2m, JSON.stringify(heap2m));
  Object.assign(report, {
    follow: {
      oursS: mib(big.oursS),
      kubectlS: mib(big.kubectlS),
      ratio: Number((big.oursS / big.kubectlS).toFixed(3)),
      entriesOnPage: big.entries,
      webCpuS: mib(big.webCpuS),
      coreCpuS: mib(big.coreCpuS),
      kubectlCpuS: mib(big.kubectlCpuS),
      webCpuToKubectl: Number((big.webCpuS / big.kubectlCpuS).toFixed(2)),
      corePeakGrowthMiB: big.corePeakGrowthMiB,
      webPeakMiB: big.webPeakMiB,
      responses: big.responses,
      frames: big.frames,
      longFrames: big.longFrames,
    },
    webRss: { after10kMiB: web10k, after1mMiB: web1m, growthMiB: web1m - web10k, after1m30sMiB: web1mLater, afterTwiceMiB: web2m },
    ...(GC ? { heap: { after10k: heap10k, after1m: heap1m, afterTwice: heap2m } } : {}),
    again: { oursS: mib(again.oursS), kubectlS: mib(again.kubectlS), webCpuS: mib(again.webCpuS), kubectlCpuS: mib(again.kubectlCpuS), corePeakGrowthMiB: again.corePeakGrowthMiB },
  });

  // The slower page: no kubectl; the page answers a script now and then meanwhile.
  await session.execute(`window.__benchLogs.slowMs = ${SLOW_MS}; window.__benchLogs.countFrames(); return true`);
  const before = await counted();
  const slowPulls0 = await pulls();
  resetPeak(core);
  const coreStart = coreMemory(core).rssMiB;
  const t0 = Date.now();
  signal(3, SLOW_LINES);
  const answers = [];
  let arrived = false;
  const deadline = t0 + 900000;
  while (!arrived && Date.now() < deadline) {
    await sleep(1000);
    const asked = performance.now();
    arrived = await session.execute(`return !!window.__benchLogs.ends.END3`);
    answers.push(performance.now() - asked);
  }
  const slow = await session.execute(`const l = window.__benchLogs; const gaps = l.gaps; l.gaps = null; l.slowMs = 0; return { at: l.ends.END3, entries: l.entries, gaps }`);
  report.slowerPage = {
    lines: SLOW_LINES,
    msPerBatch: SLOW_MS,
    arrived,
    entriesOnPage: slow.entries - before,
    tookS: slow.at ? mib((slow.at - t0) / 1000) : null,
    responses: (await pulls()) - slowPulls0,
    corePeakGrowthMiB: coreMemory(core).peakMiB - coreStart,
    scriptAnswerMedianMs: mib(median(answers)),
    scriptAnswerMaxMs: mib(Math.max(...answers)),
    frames: frameSummary(slow.gaps),
  };
  console.log(JSON.stringify(report, null, 2));
} finally {
  if (process.env.GC_LOG && session) writeFileSync(process.env.GC_LOG, session.log());
  await session?.close();
}
