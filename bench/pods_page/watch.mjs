// The Pods page of many pods while the stand-in changes them at a steady rate: how long after
// the server made each change the page had it painted, whether the page's feed ever listed
// again, and the web process's memory over the run (flat, or growing).
//
// A change's time at the server: the stand-in makes change i of a /generate at start + i / rate,
// and the versions of its changes follow one another from the one its answer names. In the page,
// each batch of watch events is timed as it arrives and again at the first frame after the page
// has taken it in (the cache changed, the table drawn); its newest version says which change it
// carries last.
import { sleep } from "../../tests/e2e/webdriver.mjs";
import { allIn, median, namespaceOf, openWindow, pct, sidebar, webPss } from "./window.mjs";

const PODS = Number(process.argv[2] ?? 50000);
const SECONDS = Number(process.argv[3] ?? 600);
const RATE = Number(process.argv[4] ?? 500);
const NS = namespaceOf(PODS);
const control = process.env.TARNOWICK_TEST_KUBE_CONTROL;

async function lists() {
  const log = await (await fetch(`${control}/requests`)).json();
  const path = `/api/v1/namespaces/${NS}/pods`;
  return log.filter((r) => r.method === "GET" && (r.target === path || r.target.startsWith(`${path}?`)) && !r.target.includes("watch=")).length;
}

// Installed before the page's feed opens its channel: every channel callback is wrapped.
const recordBatches = `const shell = window.__TARNOWICK_INTERNALS__;
  const register = shell.transformCallback.bind(shell);
  window.__benchBatches = [];
  shell.transformCallback = (fn, once) => register((delivery) => {
    fn(delivery);
    const message = delivery && delivery.message;
    if (!message || message.type !== "events") return;
    let newest = 0;
    for (const e of message.data) newest = Math.max(newest, Number(e.object.metadata.resourceVersion) || 0);
    const came = performance.timeOrigin + performance.now();
    setTimeout(() => requestAnimationFrame(() => window.__benchBatches.push([newest, came, performance.timeOrigin + performance.now(), message.data.length])));
  }, once);
  return true;`;

async function main() {
  const { session, profile } = await openWindow(NS);
  try {
    await session.execute(recordBatches);
    await session.execute(`${sidebar("Pods")}; return true`);
    await session.waitFor(allIn(PODS), { timeoutMs: 300000 });
    await sleep(5000);
    const listsBefore = await lists();
    const pss = [[0, webPss(profile)]];
    const total = SECONDS * RATE;
    const started = Date.now();
    const reply = await (await fetch(`${control}/generate?group=&version=v1&plural=pods&namespace=${NS}&count=${total}&rate=${RATE}`, { method: "POST" })).json();
    const first = Number(reply.from) + 1;
    const batches = [];
    const drain = async () => batches.push(...(await session.execute("const b = window.__benchBatches; window.__benchBatches = []; return b")));
    const last = first + total - 1;
    while (Date.now() - started < (SECONDS + 120) * 1000) {
      await sleep(30000);
      await drain();
      pss.push([Math.round((Date.now() - started) / 1000), webPss(profile)]);
      if (batches.some(([newest]) => newest >= last)) break;
    }
    const listsAfter = await lists();
    const delays = batches.map(([newest, , painted]) => painted - (started + ((newest - first) / RATE) * 1000));
    const taking = batches.map(([, came, painted]) => painted - came);
    const changes = batches.reduce((n, b) => n + b[3], 0);
    const report = {
      pods: PODS,
      seconds: SECONDS,
      changesPerSecond: RATE,
      changesPainted: changes,
      changesMade: total,
      batches: batches.length,
      paintedAfterServerMedianMs: Math.round(median(delays)),
      paintedAfterServerP95Ms: Math.round(pct(delays, 0.95)),
      paintedAfterServerP99Ms: Math.round(pct(delays, 0.99)),
      paintedAfterServerMaxMs: Math.round(Math.max(...delays)),
      batchesPaintedOverOneSecond: delays.filter((d) => d > 1000).length,
      pageTakingBatchMedianMs: Math.round(median(taking)),
      pageTakingBatchMaxMs: Math.round(Math.max(...taking)),
      secondListsInRequestLog: listsAfter - listsBefore,
      webPssMiB: pss.map(([s, mib]) => `${s}s:${mib.toFixed(0)}`).join(" "),
    };
    console.log(JSON.stringify(report, null, 2));
  } finally {
    await session.close();
  }
}

await main();
