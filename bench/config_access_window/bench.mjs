// The ConfigMaps page of "bench-configmaps-50k" and the ClusterRoleBindings page (50,000
// objects each), measured inside the real window. For each page, ROUNDS times in turns with
// `kubectl get KIND -o json` to /dev/null: from the route's change until the first rows are
// painted and until every row is in the table (its height holds every row). Then:
// - the table scrolled to its end in 600 frames, every frame's interval recorded, against a
//   plain `VirtualList` of as many rows in the same box of the same window, scrolled alike;
// - the stand-in changing 1,000 objects a second for 10 s: for each batch the page applied,
//   the time from when the server made its oldest change until the frame after it was
//   applied, and the lists the page was sent meanwhile (none: no re-list);
// - the core's resident set, and the web process's proportional set size, before the page
//   opened and with its list in, against the records' JSON the page holds.
// Each page is measured in a window of its own, so what one page's scroll and changes left in
// the web process is not counted in the next page's growth.
import { execFileSync } from "node:child_process";
import { appProcesses, sleep } from "../../tests/e2e/webdriver.mjs";
import { coreMemory, frameSummary, median, openOnImportedContext, pct, scrolledToEnd, webSet } from "../window_measures.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 3);
// PAGES=clusterRoleBindings measures that page alone.
const OBJECTS = 50000;
const RATE = Number(process.env.RATE ?? 1000);
const CHANGE_SECONDS = 10;
const kubeconfig = process.env.TARNOWICK_TEST_KUBECONFIG;
const context = process.env.TARNOWICK_TEST_KUBE_CONTEXT ?? "twk-stand";
const control = process.env.TARNOWICK_TEST_KUBE_CONTROL;
const PAGES = [
  { name: "configMaps", route: "/k8s/config-map", kind: "ConfigMap", ns: "bench-configmaps-50k", group: "", plural: "configmaps" },
  { name: "clusterRoleBindings", route: "/k8s/cluster-role-binding", kind: "ClusterRoleBinding.rbac.authorization.k8s.io", ns: "", group: "rbac.authorization.k8s.io", plural: "clusterrolebindings" },
].filter((p) => !process.env.PAGES || process.env.PAGES.split(",").includes(p.name));

const mib = (bytes) => Number((bytes / (1 << 20)).toFixed(1));

// Proportional set size of the window's web processes, in MiB.
const webPss = (core) => webSet(core).pssMiB;

function kubectlMs(page) {
  const t0 = process.hrtime.bigint();
  const scope = page.ns ? ["-n", page.ns] : [];
  execFileSync("kubectl", ["--kubeconfig", kubeconfig, "--context", context, "get", page.plural, ...scope, "-o", "json"], {
    stdio: ["ignore", "ignore", "inherit"],
  });
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

// The stand-in's control routes, through curl as the other benchmarks post to them.
const controlPost = (path) => JSON.parse(execFileSync("curl", ["-sS", "--fail", "-m", "60", "-X", "POST", control + path], { encoding: "utf8" }));

// In the page: the cache's calls for one kind are recorded from here on (each list page, and
// each batch of changes with the oldest and newest version in it and when the frame after it began).
const watchCache = (session, kind) =>
  session.execute(
    `const cache = window.__TARNOWICK_AUTOMATION__.k8sObjects;
     const log = (window.__benchCache = { kind: ${JSON.stringify(kind)}, key: null, pages: 0, batches: [] });
     if (!cache.__benchWrapped) {
       cache.__benchWrapped = true;
       const listPage = cache.listPage.bind(cache);
       const apply = cache.apply.bind(cache);
       cache.listPage = (key, items, page) => {
         const log = window.__benchCache;
         if (key.kind === log.kind) { log.key = key; log.pages++; }
         return listPage(key, items, page);
       };
       cache.apply = (key, events) => {
         const log = window.__benchCache;
         const out = apply(key, events);
         if (key.kind === log.kind && events.length) {
           const versions = events.map((e) => Number(e.object.metadata.resourceVersion)).filter((v) => v > 0);
           const batch = { n: events.length, oldest: Math.min(...versions), newest: Math.max(...versions), at: 0 };
           log.batches.push(batch);
           requestAnimationFrame(() => requestAnimationFrame(() => (batch.at = performance.timeOrigin + performance.now())));
         }
         return out;
       };
     }
     return true;`,
  );

// In the page: asks the core to show the route (as the tray and palette do), then times the first frame with a row
// drawn and the first frame with the whole list in the table.
const opened = (session, route) =>
  session.executeAsync(
    `const done = arguments[0];
     const t0 = performance.now();
     window.__TARNOWICK_BRIDGE__.invoke("navigate_main_window", { route: ${JSON.stringify(route)} });
     let first;
     const frame = () => {
       const table = document.querySelector("thead")?.closest("table");
       if (first === undefined && document.querySelectorAll("tbody[data-index] tr").length > 0) first = performance.now() - t0;
       if (table && parseFloat(table.style.height || "0") >= ${OBJECTS} * 40) return requestAnimationFrame(() => done({ first, all: performance.now() - t0 }));
       requestAnimationFrame(frame);
     };
     requestAnimationFrame(frame);`,
  );

// To the end in 600 frames.
const toTheEnd = Array.from({ length: 601 }, (_, i) => i / 600);

const tableBox = `document.querySelector("thead").closest(".overflow-auto")`;

const results = {};
for (const page of PAGES) {
  let session;
  try {
    let profile;
    ({ session, profile } = await openOnImportedContext({ context, kubeconfig }));
    const core = appProcesses(profile)[0];
    if (page.ns) await session.execute(`window.__TARNOWICK_AUTOMATION__.app.getState().setCurrentK8sNamespace(${JSON.stringify(page.ns)}); return true`);
    const ours = [];
    const anchor = [];
    let before;
    let withList;
    let recordsBytes = 0;
    for (let round = 0; round < ROUNDS; round++) {
      // Away first, so each opening starts a feed of its own.
      await session.invoke("navigate_main_window", { route: "/settings" });
      await session.waitFor(`return !document.querySelector("tbody[data-index]")`, { timeoutMs: 30000 });
      if (round === 0) {
        await sleep(3000);
        before = { core: coreMemory(core), webPssMiB: webPss(core) };
      }
      await watchCache(session, page.kind);
      if (round % 2) anchor.push(kubectlMs(page));
      ours.push(await opened(session, page.route));
      if (round % 2 === 0) anchor.push(kubectlMs(page));
      if (round === 0) {
        await sleep(3000);
        withList = { core: coreMemory(core), webPssMiB: webPss(core) };
        recordsBytes = await session.execute(
          `const log = window.__benchCache; return JSON.stringify(window.__TARNOWICK_AUTOMATION__.k8sObjects.view(log.key)).length`,
        );
      }
    }
    const result = {
      firstRowsMs: ours.map((o) => Math.round(o.first)),
      allRowsMs: ours.map((o) => Math.round(o.all)),
      kubectlMs: anchor.map(Math.round),
      allRowsRatio: Number((median(ours.map((o) => o.all)) / median(anchor)).toFixed(2)),
      before,
      withList,
      recordsJsonMiB: mib(recordsBytes),
      webGrowthPerRecordsJson: Number(((withList.webPssMiB - before.webPssMiB) / (recordsBytes / (1 << 20))).toFixed(2)),
    };

    // The scroll, then the plain list in the same box, scrolled alike.
    const table = await scrolledToEnd(session, tableBox, toTheEnd);
    await session.execute(
      `const r = ${tableBox}.getBoundingClientRect();
       window.__TARNOWICK_AUTOMATION__.mountPlainList(${OBJECTS}, { left: r.left, top: r.top, width: r.width, height: r.height });
       return true;`,
    );
    const plain = await scrolledToEnd(session, `document.getElementById("plain-list").firstElementChild`, toTheEnd);
    await session.execute(`window.__TARNOWICK_AUTOMATION__.unmountPlainList(); return true`);
    result.scrollToEnd = { ...frameSummary(table.gaps), reachedEnd: table.end };
    result.plainVirtualList = { ...frameSummary(plain.gaps), reachedEnd: plain.end };
    result.scrollMedianRatio = Number((median(table.gaps) / median(plain.gaps)).toFixed(2));
    result.scrollP95Ratio = Number((pct(table.gaps, 0.95) / pct(plain.gaps, 0.95)).toFixed(2));

    // The changes: change i (its version `from` + i) is made at about `started` + (i - 1) / RATE.
    await session.execute(`window.__benchCache.pages = 0; window.__benchCache.batches = []; return true`);
    const total = RATE * CHANGE_SECONDS;
    const started = Date.now();
    console.error(page.name, JSON.stringify(result));
    const gen = controlPost(`/generate?group=${page.group}&version=v1&plural=${page.plural}&namespace=${page.ns}&count=${total}&rate=${RATE}`);
    const from = Number(gen.from);
    // A page that falls behind is measured by what it showed until then.
    let caughtUp = true;
    try {
      await session.waitFor(`return window.__benchCache.batches.reduce((n, b) => n + b.n, 0) >= ${total} && window.__benchCache.batches.every((b) => b.at)`, {
        timeoutMs: (CHANGE_SECONDS + 60) * 1000,
      });
    } catch {
      caughtUp = false;
    }
    const waited = Date.now() - started;
    const log = await session.execute(`return window.__benchCache`);
    const delays = log.batches.filter((b) => b.at).map((b) => b.at - (started + ((b.oldest - from - 1) / RATE) * 1000));
    result.changes = {
      perSecond: RATE,
      seconds: CHANGE_SECONDS,
      applied: log.batches.reduce((n, b) => n + b.n, 0),
      batches: log.batches.length,
      oldestChangeShownMedianMs: Math.round(median(delays)),
      oldestChangeShownWorstMs: Math.round(Math.max(...delays)),
      listPagesMeanwhile: log.pages,
      caughtUp,
      waitedMs: waited,
    };
    result.coreAfterChanges = coreMemory(core);
    results[page.name] = result;
    console.error(page.name, JSON.stringify(result));
  } finally {
    await session?.close();
  }
}
console.log(JSON.stringify(results, null, 2));
