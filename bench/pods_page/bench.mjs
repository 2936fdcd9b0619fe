// The Pods page with many pods, measured inside the real window against kubectl reading
// the same list in the same run:
// - a visit until the first rows are painted, and until every pod is in the table
//   (its height holds every row), against `kubectl get pods -n NS -o json > /dev/null`;
// - a search keystroke until the filtered rows are painted;
// - frame intervals while the table scrolls one step per frame, against a plain list of
//   as many rows in the same window (bench/container_list's method);
// - the web process's memory (PSS) before the visit and once the list is in, against the
//   records' JSON (what the feed sent).
import { execFile } from "node:child_process";
import { sleep } from "../../tests/e2e/webdriver.mjs";
import { allIn as allInTable, kubeconfig, context, median, ms, namespaceOf, openWindow, pct, sidebar, webPss } from "./window.mjs";

const PODS = Number(process.argv[2] ?? 50000);
const NS = namespaceOf(PODS);

function kubectlSeconds() {
  return new Promise((resolve, reject) => {
    const t0 = performance.now();
    execFile("kubectl", ["--kubeconfig", kubeconfig, "--context", context, "get", "pods", "-n", NS, "-o", "json"], { maxBuffer: 1 << 30 }, (error) =>
      error ? reject(error) : resolve((performance.now() - t0) / 1000),
    );
  });
}

// Runs in the page: performs `action`, then resolves on the first frame after `ready` holds, with the time it took.
const timed = (session, action, ready) =>
  session.executeAsync(
    `const done = arguments[0];
     const ready = () => { ${ready} };
     const t0 = performance.now();
     try { (() => { ${action} })(); } catch (e) { done("failed: " + e); return; }
     const poll = () => (ready() ? requestAnimationFrame(() => done(performance.now() - t0)) : requestAnimationFrame(poll));
     requestAnimationFrame(poll);`,
  );

async function main() {
  const { session, profile } = await openWindow(NS);
  try {
    const rowsReady = `return document.querySelectorAll("tbody tr a").length > 0`;
    const allIn = allInTable(PODS);

    const visits = [];
    const whole = [];
    let pssBefore = 0;
    let pssAfter = 0;
    for (let i = 0; i < 3; i++) {
      await timed(session, sidebar("Cluster Overview"), `return !document.querySelector("input[placeholder='Search pods...']")`);
      await sleep(3000);
      if (i === 0) pssBefore = webPss(profile);
      const t0 = Date.now();
      visits.push(await timed(session, sidebar("Pods"), rowsReady));
      await session.waitFor(allIn, { timeoutMs: 300000 });
      whole.push(Date.now() - t0);
      if (i === 0) {
        await sleep(3000);
        pssAfter = webPss(profile);
      }
    }
    console.error("visits", visits, "whole", whole, "pss", pssBefore, pssAfter);
    const kubectl = [];
    for (let i = 0; i < 2; i++) kubectl.push(await kubectlSeconds());
    console.error("kubectl", kubectl);

    const input = `document.querySelector("input[placeholder='Search pods...']")`;
    const setSearch = (q) => `const input = ${input}; const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
       set.call(input, ${JSON.stringify(q)}); input.dispatchEvent(new Event("input", { bubbles: true }));`;
    const searches = [];
    for (let i = 0; i < 5; i++) {
      const q = `shop-5d8f7c9b4-${4000 + i * 111}`;
      // One keystroke's worth: the query goes from one pod's name to another's.
      searches.push(
        await timed(session, setSearch(q), `const rows = [...document.querySelectorAll("tbody tr a")]; return rows.length > 0 && rows.every((a) => a.textContent.includes(${JSON.stringify(q)}))`),
      );
    }
    console.error("searches", searches);
    await session.execute(`${setSearch("")} return true`);
    await session.waitFor(`return document.querySelectorAll("tbody tr a").length > 10`, { timeoutMs: 300000 });

    const scrollOf = (frameExpr, count) => `const done = arguments[0];
       const frame = ${frameExpr};
       frame.scrollTop = 0;
       const gaps = [];
       let last = performance.now();
       let steps = 0;
       const step = () => {
         const now = performance.now();
         gaps.push(now - last);
         last = now;
         if (++steps > ${count}) return done(gaps);
         frame.scrollTop += 120;
         requestAnimationFrame(step);
       };
       requestAnimationFrame(step);`;
    const gaps = (await session.executeAsync(scrollOf(`document.querySelector("thead").closest(".overflow-auto")`, 600))).slice(1);
    const plain = (
      await session.executeAsync(`const frame = document.querySelector("thead").closest(".overflow-auto");
       const box = frame.getBoundingClientRect();
       const host = document.createElement("div");
       host.id = "plain-list";
       host.style.cssText = "position:fixed;overflow:auto;background:white;z-index:9999;left:" + box.left + "px;top:" + box.top + "px;width:" + box.width + "px;height:" + box.height + "px";
       host.innerHTML = Array.from({ length: ${PODS} }, (_, i) => '<div style="height:40px;border-bottom:1px solid #eee;font:14px sans-serif;padding:10px 8px;white-space:nowrap">shop-5d8f7c9b4-' + i + ' Running 1/1 0 3m 10.42.7.19 twk-stand-agent-0</div>').join("");
       document.body.append(host);
       arguments[0](true);`)
    ) && (await session.executeAsync(scrollOf(`document.getElementById("plain-list")`, 600))).slice(1);
    await session.execute(`document.getElementById("plain-list").remove(); return true`);

    const report = {
      pods: PODS,
      visitToFirstRowsMedian: ms(median(visits)),
      visitToFirstRowsMax: ms(Math.max(...visits)),
      visitToAllRowsMedian: ms(median(whole)),
      kubectlGetPodsMedian: ms(median(kubectl) * 1000),
      allRowsRatioToKubectl: (median(whole) / (median(kubectl) * 1000)).toFixed(3),
      searchKeystrokeMedian: ms(median(searches)),
      searchKeystrokeMax: ms(Math.max(...searches)),
      scrollFrameMedian: ms(median(gaps)),
      scrollFrameP95: ms(pct(gaps, 0.95)),
      plainListFrameMedian: ms(median(plain)),
      plainListFrameP95: ms(pct(plain, 0.95)),
      scrollMedianRatio: (median(gaps) / median(plain)).toFixed(2),
      scrollP95Ratio: (pct(gaps, 0.95) / pct(plain, 0.95)).toFixed(2),
      webPssBeforeMiB: pssBefore.toFixed(1),
      webPssWithListMiB: pssAfter.toFixed(1),
    };
    console.log(JSON.stringify(report, null, 2));
  } finally {
    await session.close();
  }
}

await main();
