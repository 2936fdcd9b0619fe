// What a list's delivery costs the web process, apart from what the page keeps of it: 50,000 records
// of a config map's row (as the list feed sends them, in pages of 500) handed to the page in each of
// the ways a page can be given them, each way in a window of its own, in turns (ROUNDS):
// - "literal": each page a script whose argument is the records' JSON as an object literal (how the
//   shell hands the page a value under 256 KiB, so every page of a list);
// - "parse": each page a script calling JSON.parse of the JSON in a string literal (how it hands a
//   larger value);
// - "text": JSON.parse of each page's text in the page's own script (a delivery of the text as data).
// Each keeps what it was given (the records) in one array; a way named "literal-cache" (or "text-cache")
// hands them to the page's object cache instead, under a key no page shows: what the cache adds. The scripts are script
// elements, which the engine compiles and caches as it does a script the view is told to evaluate.
// For each: the web process's PSS (and its anonymous part) with the texts made, and after the delivery
// and IDLE_MS; the engine's collections (JSC_logGC=1) and the heap after the last one.
import { appProcesses, makeProfile, Session, sleep } from "../../tests/e2e/webdriver.mjs";
import { engineCollections, webSet } from "../window_measures.mjs";

process.env.JSC_logGC ??= "1";
const ROUNDS = Number(process.env.ROUNDS ?? 1);
const IDLE_MS = Number(process.env.IDLE_MS ?? 8000);
const RECORDS = Number(process.env.RECORDS ?? 50000);
const MODES = (process.env.MODES ?? "literal,parse,text").split(",");

// The collections in `log`: how many, the heap's largest size before one, the last full one.
function collections(log) {
  const out = engineCollections(log);
  return { count: out.length, peakMiB: Math.max(0, ...out.map((g) => g.beforeMiB)), lastFull: out.filter((g) => g.kind === "Full").at(-1) ?? null };
}

// In the page: RECORDS rows in pages of 500, each page's JSON text (the feed's message as the core writes it).
const makeTexts = `
  const hex = (n) => Array.from({ length: n }, () => "0123456789abcdef"[Math.floor(Math.random() * 16)]).join("");
  const texts = [];
  for (let from = 0; from < ${RECORDS}; from += 500) {
    const items = [];
    for (let i = from; i < Math.min(from + 500, ${RECORDS}); i++) {
      const name = "bulk-" + String(i).padStart(5, "0");
      items.push({
        metadata: { name, namespace: "bench-configmaps-50k", uid: hex(8) + "-" + hex(4) + "-" + hex(4) + "-" + hex(4) + "-" + hex(12), resourceVersion: String(100 + i), creationTimestamp: "2026-12-20T06:00:00Z" },
        view: { name, namespace: "bench-configmaps-50k", dataCount: 1, age: "5m" },
      });
    }
    texts.push(JSON.stringify({ index: from / 500, message: { type: "listed", data: { items, first: from === 0, last: from + 500 >= ${RECORDS}, resourceVersion: "" } } }));
  }
  window.__benchTexts = texts;
  window.__benchSink = [];
  return texts.reduce((n, t) => n + t.length, 0);`;

// In the page: the texts handed over one page a frame, as the core's messages come.
const deliver = (mode) => `
  const done = arguments[0];
  const texts = window.__benchTexts;
  const cache = window.__TARNOWICK_AUTOMATION__.k8sObjects;
  const key = { cluster: "bench", kind: "ConfigMap", namespace: "bench-configmaps-50k", view: "configmap" };
  const take = ${JSON.stringify(mode.endsWith("-cache"))}
    ? ({ message: { data } }) => cache.listPage(key, data.items, { first: data.first, last: data.last, resourceVersion: data.last ? "1" : "" })
    : (message) => window.__benchSink.push(message.message.data.items);
  window.__benchCount = () => (${JSON.stringify(mode.endsWith("-cache"))} ? cache.view(key).length : window.__benchSink.reduce((n, p) => n + p.length, 0));
  window.__benchTake = take;
  const escaped = (t) => t.replace(/\\\\/g, "\\\\\\\\").replace(/'/g, "\\\\'");
  let i = 0;
  const step = () => {
    if (i === texts.length) return done(true);
    const text = texts[i++];
    if (${JSON.stringify(mode)}.startsWith("text")) take(JSON.parse(text));
    else {
      const script = document.createElement("script");
      script.textContent = ${JSON.stringify(mode)}.startsWith("literal") ? "window.__benchTake(" + text + ");" : "window.__benchTake(JSON.parse('" + escaped(text) + "'));";
      document.head.appendChild(script);
      script.remove();
    }
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);`;

const results = Object.fromEntries(MODES.map((m) => [m, []]));
for (let round = 0; round < ROUNDS; round++) {
  for (const mode of MODES) {
    const profile = makeProfile({ "persist.json": JSON.stringify({ persist: { language: "en" } }) });
    const session = await Session.start({ profile });
    try {
      await session.settle();
      await session.request("POST", `/session/${session.id}/timeouts`, { script: 600000 });
      await session.invoke("navigate_main_window", { route: "/settings" });
      const core = appProcesses(profile)[0];
      const bytes = await session.execute(makeTexts);
      await sleep(IDLE_MS);
      const logAt = session.log().length;
      const before = webSet(core);
      const t0 = Date.now();
      await session.executeAsync(deliver(mode));
      const tookMs = Date.now() - t0;
      const held = await session.execute(`return window.__benchCount()`);
      await sleep(IDLE_MS);
      const after = webSet(core);
      const gcs = collections(session.log().slice(logAt));
      const json = bytes / (1 << 20);
      results[mode].push({
        jsonMiB: Number(json.toFixed(1)),
        held,
        tookMs,
        before,
        after,
        gcs,
        pssGrowthPerJson: Number(((after.pssMiB - before.pssMiB) / json).toFixed(2)),
        anonGrowthPerJson: Number(((after.anonMiB - before.anonMiB) / json).toFixed(2)),
      });
      console.error(mode, JSON.stringify(results[mode].at(-1)));
    } finally {
      await session.close();
    }
  }
}
console.log(JSON.stringify(results, null, 2));
