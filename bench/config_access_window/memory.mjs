// Where the web process's growth goes when a live list page holds 50,000 records: the ConfigMaps
// page of "bench-configmaps-50k" (PAGES=clusterRoleBindings, or both: the ClusterRoleBindings page)
// in the real window. WebKitGTK gives the page no reading of its heap nor a way to collect it, so the
// window runs with JSC_logGC=1: the engine writes each collection (its kind, the heap's size before
// and after, what it marked live) to the window's standard error, which the driver's log holds.
// Each page, in turns with the list dropped, each reading after IDLE_MS:
// - on /settings: the web process's PSS and its anonymous part, the document's element count;
// - the page with its list in (the collections that ran while it came);
// - with a copy of the records the page holds made by JSON.parse of their JSON beside them (what
//   the records cost as parsed, with nothing of the page's around them);
// - back on /settings (the feed left, the cache's list forgotten): what the process keeps.
// ROUNDS visits a page (1 by default); the first visit's figures are the ones to compare, the
// later ones start from what the earlier left. GC_LOG names a file for the whole log. NAMESPACE and
// OBJECTS measure the ConfigMaps page of another namespace (what a page with a few rows costs).
import { writeFileSync } from "node:fs";
import { appProcesses, sleep } from "../../tests/e2e/webdriver.mjs";
import { engineCollections, openOnImportedContext, webSet } from "../window_measures.mjs";

process.env.JSC_logGC ??= "1";

const ROUNDS = Number(process.env.ROUNDS ?? 1);
const IDLE_MS = Number(process.env.IDLE_MS ?? 3000);
const OBJECTS = Number(process.env.OBJECTS ?? 50000);
const kubeconfig = process.env.TARNOWICK_TEST_KUBECONFIG;
const context = process.env.TARNOWICK_TEST_KUBE_CONTEXT ?? "twk-stand";
const PAGES = [
  { name: "configMaps", route: "/k8s/config-map", kind: "ConfigMap", ns: process.env.NAMESPACE ?? "bench-configmaps-50k" },
  { name: "clusterRoleBindings", route: "/k8s/cluster-role-binding", kind: "ClusterRoleBinding.rbac.authorization.k8s.io", ns: "" },
].filter((p) => (process.env.PAGES ?? "configMaps").split(",").includes(p.name));

// The engine's collections since the last reading.
let logRead = 0;
function collections(session) {
  const log = session.log();
  const since = log.slice(logRead);
  logRead = log.length;
  return engineCollections(since);
}

// The process's figures after IDLE_MS, with the collections since the last reading.
async function settled(session, core) {
  await sleep(IDLE_MS);
  const gcs = collections(session);
  return {
    ...webSet(core),
    elements: await session.execute(`return document.getElementsByTagName("*").length`),
    collections: gcs.length,
    lastFull: gcs.filter((g) => g.kind === "Full").at(-1) ?? null,
    largestHeapMiB: Math.max(0, ...gcs.map((g) => g.beforeMiB)),
  };
}

let session;
try {
  let profile;
  ({ session, profile } = await openOnImportedContext({ context, kubeconfig }));
  const core = appProcesses(profile)[0];
  const results = {};
  for (const page of PAGES) {
    if (page.ns) await session.execute(`window.__TARNOWICK_AUTOMATION__.app.getState().setCurrentK8sNamespace(${JSON.stringify(page.ns)}); return true`);
    const rounds = [];
    for (let round = 0; round < ROUNDS; round++) {
      await session.invoke("navigate_main_window", { route: "/settings" });
      await session.waitFor(`return !document.querySelector("tbody[data-index]")`, { timeoutMs: 30000 });
      const before = await settled(session, core);
      await session.invoke("navigate_main_window", { route: page.route });
      await session.waitFor(`const t = document.querySelector("thead")?.closest("table"); return !!t && parseFloat(t.style.height || "0") >= ${OBJECTS} * 40`, {
        timeoutMs: 300000,
      });
      const listed = await settled(session, core);
      // The records' JSON, and the same records parsed afresh beside the page's own.
      const recordsBytes = await session.execute(
        `const cache = window.__TARNOWICK_AUTOMATION__.k8sObjects;
         const key = { cluster: window.__TARNOWICK_AUTOMATION__.app.getState().currentK8sClusterId, kind: ${JSON.stringify(page.kind)}, namespace: ${JSON.stringify(page.ns)}, view: ${JSON.stringify(page.kind === "ConfigMap" ? "configmap" : "clusterrolebinding")} };
         const text = JSON.stringify(cache.view(key));
         window.__benchKey = key;
         return text.length;`,
      );
      await session.execute(`window.__benchCopy = JSON.parse(JSON.stringify(window.__TARNOWICK_AUTOMATION__.k8sObjects.view(window.__benchKey))); return true`);
      const withCopy = await settled(session, core);
      await session.execute(`delete window.__benchCopy; return true`);
      await session.invoke("navigate_main_window", { route: "/settings" });
      await session.waitFor(`return !document.querySelector("tbody[data-index]")`, { timeoutMs: 30000 });
      const dropped = await settled(session, core);
      const json = recordsBytes / (1 << 20);
      const growth = (a, b, field) => (a[field] == null || b[field] == null ? null : Number(((b[field] - a[field]) / json).toFixed(2)));
      rounds.push({
        recordsJsonMiB: Number(json.toFixed(1)),
        before,
        listed,
        withCopy,
        dropped,
        pssGrowthPerJson: growth(before, listed, "pssMiB"),
        anonGrowthPerJson: growth(before, listed, "anonMiB"),
        parsedCopyAnonPerJson: growth(listed, withCopy, "anonMiB"),
        anonLeftAfterDropPerJson: growth(before, dropped, "anonMiB"),
      });
      console.error(page.name, JSON.stringify(rounds.at(-1)));
    }
    results[page.name] = rounds;
  }
  console.log(JSON.stringify(results, null, 2));
  if (process.env.GC_LOG) writeFileSync(process.env.GC_LOG, session.log());
} finally {
  await session?.close();
}
