// The ReplicaSets page of "bench-replicasets" and the Jobs page of "bench-jobs" (50,000 objects
// each, about 2.4 KB apiece, put there by build/bench/kube_workload_bench), measured inside the
// real window. ROUNDS times in turns, for each page: from the route's change until the first
// rows are painted and until every row is in the table (the feed's pages of 500, each object as
// its view's record), against `kubectl get KIND -n NS -o json` to /dev/null. Then, with every
// frame's interval recorded by the page: the table scrolled 3 rows a frame for 400 frames (the
// replica sets also with 100 rows open), and two plain lists of text (5,000 rows, and as many as the
// table's) scrolled the same way. The core's resident set (and its peak) is read before and after.
import { execFileSync } from "node:child_process";
import { click } from "../../tests/e2e/engine-window.mjs";
import { appProcesses } from "../../tests/e2e/webdriver.mjs";
import { coreMemory as memory, openOnImportedContext } from "../window_measures.mjs";
import { median, scrolled, scrollPlainList, summary, threeRowsAFrame } from "../window_frames.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 3);
const OBJECTS = 50000;
const kubeconfig = process.env.TARNOWICK_TEST_KUBECONFIG;
const context = process.env.TARNOWICK_TEST_KUBE_CONTEXT ?? "twk-stand";
const PAGES = [
  { ns: "bench-replicasets", route: "/k8s/replica-set", plural: "replicasets" },
  { ns: "bench-jobs", route: "/k8s/job", plural: "jobs" },
];

// In the page: asks the core to show the route (as the tray and palette do), then times the first frame with a row
// drawn and the first frame with the whole list in the table (every row placed: its height).
const opened = (session, route) =>
  session.executeAsync(
    `const done = arguments[0];
     const t0 = performance.now();
     window.__TARNOWICK_BRIDGE__.invoke("navigate_main_window", { route: ${JSON.stringify(route)} });
     let first;
     const frame = () => {
       const box = document.querySelector("tbody")?.closest(".overflow-auto");
       const rows = document.querySelectorAll("tbody tr[class*='h-10']").length;
       if (first === undefined && rows > 0) first = performance.now() - t0;
       if (box && box.scrollHeight >= ${OBJECTS} * 40) return requestAnimationFrame(() => done({ first, all: performance.now() - t0 }));
       requestAnimationFrame(frame);
     };
     requestAnimationFrame(frame);`,
  );

// Opens 100 rows of the replica set table from the top, one at a time as they come into view.
const openRows = (session, count) =>
  session.executeAsync(
    `const done = arguments[0];
     const box = document.querySelector("tbody").closest(".overflow-auto");
     let opened = 0;
     const step = () => {
       const next = [...document.querySelectorAll("tbody tr[aria-expanded='false']")]
         .sort((a, b) => parseFloat(a.closest("tbody").style.top) - parseFloat(b.closest("tbody").style.top))[0];
       if (next) { next.click(); opened++; }
       if (opened >= ${count}) { box.scrollTop = 0; return requestAnimationFrame(() => done(opened)); }
       box.scrollTop += 40;
       requestAnimationFrame(step);
     };
     requestAnimationFrame(step);`,
  );

let session;
let profile;
try {
  ({ session, profile } = await openOnImportedContext({ context, kubeconfig }));
  const core = appProcesses(profile)[0];
  const results = { coreBefore: memory(core) };
  for (const page of PAGES) {
    await session.invoke("navigate_main_window", { route: "/k8s/cluster" });
    await click(session, "//*[@data-sidebar-panel]//button[@role='combobox']");
    await click(session, `//*[@role='option' and normalize-space()='${page.ns}']`);
    const ours = [];
    const anchor = [];
    const kubectl = () => {
      const t0 = process.hrtime.bigint();
      execFileSync("kubectl", ["--kubeconfig", kubeconfig, "--context", context, "get", page.plural, "-n", page.ns, "-o", "json"],
        { stdio: ["ignore", "ignore", "inherit"], maxBuffer: 1 << 30 });
      anchor.push(Number(process.hrtime.bigint() - t0) / 1e6);
    };
    for (let round = 0; round < ROUNDS; round++) {
      // Away first, so each opening starts a feed of its own.
      await session.invoke("navigate_main_window", { route: "/k8s/overview" });
      const open = async () => {
        ours.push(await opened(session, page.route));
        console.error(`${page.plural} round ${round}: ${JSON.stringify(ours.at(-1))}`);
      };
      if (round % 2) {
        kubectl();
        await open();
      } else {
        await open();
        kubectl();
      }
    }
    const table = `document.querySelector("tbody").closest(".overflow-auto")`;
    const steps = threeRowsAFrame(OBJECTS);
    const result = {
      firstRowsMs: ours.map((o) => Math.round(o.first)),
      allRowsMs: ours.map((o) => Math.round(o.all)),
      kubectlMs: anchor.map(Math.round),
      allRowsRatio: Number((median(ours.map((o) => o.all)) / median(anchor)).toFixed(2)),
      scroll3RowsAFrame: summary(await scrolled(session, table, steps)),
    };
    if (page.plural === "replicasets") {
      await openRows(session, 100);
      result.scrollWith100Open = summary(await scrolled(session, table, steps));
    }
    result.core = memory(core);
    results[page.plural] = result;
  }
  // Two references over the table, scrolled 3 rows a frame alike: a plain list of 5,000 rows of text, and one of as
  // many rows as the table (the Pods and container pages' reference), whose own layout costs more a frame.
  const plainList = async (rows) =>
    summary(await scrollPlainList(session, `document.querySelector("tbody").closest(".overflow-auto")`, { rows, text: `'bulk-' + i + ' 1/1 42s Complete 5d'` }));
  results.plainList3RowsAFrame = await plainList(5000);
  results.plainListAsMany3RowsAFrame = await plainList(OBJECTS);
  results.coreAfter = memory(core);
  console.log(JSON.stringify(results, null, 2));
} finally {
  await session?.close();
}
